#pragma once
// An account's short notes: at most kMaxNotes of at most kMaxNoteChars characters, pinned ones
// first, each coloured or not; a note untouched for a year is dropped.
#include <nlohmann/json.hpp>

#include <string>

#include "storage/db.h"

namespace ov {

constexpr size_t kMaxNotes = 200;
constexpr size_t kMaxNoteChars = 10000;
constexpr int64_t kNoteLifetimeMs = 365LL * 24 * 3600 * 1000;

// {notes, maxChars}; drops notes untouched for longer than kNoteLifetimeMs first.
nlohmann::json list_notes(Conn& c, const std::string& account_id, int64_t now_ms);
std::string add_note(Conn& c, const std::string& account_id, const nlohmann::json& body, int64_t now_ms);
// Any of text, color, pinned; false when the account has no such note.
bool change_note(Conn& c, const std::string& account_id, const std::string& id, const nlohmann::json& body, int64_t now_ms);

}  // namespace ov
