#include "notes/notes.h"

#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

std::string check_text(const json& v) {
  if (!v.is_string()) throw bad_input("'text' metin olmalı.", "'text' must be a string.");
  std::string raw = v.get<std::string>(), t;
  if (!is_valid_utf8(raw)) throw bad_input("'text' geçerli UTF-8 değil.", "'text' is not valid UTF-8.");
  for (unsigned char ch : raw)
    if (ch >= 0x20 || ch == '\n' || ch == '\t') t += static_cast<char>(ch);
  if (trim(t).empty()) throw bad_input("Not boş olamaz.", "A note cannot be empty.");
  if (utf8_length(t) > kMaxNoteChars)
    throw bad_input("Not en çok " + std::to_string(kMaxNoteChars) + " karakter olabilir.",
                    "A note can have at most " + std::to_string(kMaxNoteChars) + " characters.");
  return t;
}

std::string check_color(const json& v) {
  static const char* kColors[] = {"", "sari", "yesil", "mavi", "pembe", "mor"};
  if (v.is_string())
    for (auto* c : kColors)
      if (v.get<std::string>() == c) return c;
  throw bad_input("'color' boş, sari, yesil, mavi, pembe ya da mor olmalı.", "'color' must be empty, sari, yesil, mavi, pembe or mor.");
}

}  // namespace

json list_notes(Conn& c, const std::string& account_id, int64_t now_ms) {
  json notes = json::array();
  auto s = c.prepare(
      "SELECT id, text, color, pinned, updated_at FROM notes WHERE account_id = ? AND updated_at >= ? "
      "ORDER BY pinned DESC, updated_at DESC, id LIMIT 200");
  s.args(account_id, now_ms - kNoteLifetimeMs);
  while (s.step())
    notes.push_back({{"id", s.text(0)}, {"text", s.text(1)}, {"color", s.text(2)}, {"pinned", s.i64(3) != 0}, {"updatedAt", s.i64(4)}});
  return {{"notes", notes}, {"maxChars", kMaxNoteChars}};
}

std::string add_note(Conn& c, const std::string& account_id, const json& body, int64_t now_ms) {
  for (auto& [k, _] : body.items())
    if (k != "text" && k != "color" && k != "pinned") throw bad_input("Bilinmeyen alan: " + k, "Unknown field: " + k);
  if (!body.contains("text")) throw bad_input("'text' alanı gerekli.", "'text' is required.");
  std::string text = check_text(body["text"]);
  std::string color = body.contains("color") ? check_color(body["color"]) : "";
  bool pinned = body.contains("pinned") && body["pinned"].is_boolean() && body["pinned"].get<bool>();
  // Notes untouched for a year are gone; they neither show nor count.
  c.prepare("DELETE FROM notes WHERE account_id = ? AND updated_at < ?").args(account_id, now_ms - kNoteLifetimeMs).run();
  auto n = c.prepare("SELECT count(*) FROM notes WHERE account_id = ?");
  n.args(account_id);
  n.step();
  if (n.i64(0) >= static_cast<int64_t>(kMaxNotes))
    throw ApiError(409, "note_limit", "En çok " + std::to_string(kMaxNotes) + " not tutulabilir.",
                   "At most " + std::to_string(kMaxNotes) + " notes can be kept.");
  std::string id = "n" + lower_ascii(random_alnum(15));
  c.prepare("INSERT INTO notes(id, account_id, text, color, pinned, created_at, updated_at) VALUES (?,?,?,?,?,?,?)")
      .args(id, account_id, text, color, pinned, now_ms, now_ms)
      .run();
  return id;
}

bool change_note(Conn& c, const std::string& account_id, const std::string& id, const json& body, int64_t now_ms) {
  for (auto& [k, _] : body.items())
    if (k != "text" && k != "color" && k != "pinned") throw bad_input("Bilinmeyen alan: " + k, "Unknown field: " + k);
  std::optional<std::string> text, color;
  std::optional<bool> pinned;
  if (body.contains("text")) text = check_text(body["text"]);
  if (body.contains("color")) color = check_color(body["color"]);
  if (body.contains("pinned")) {
    if (!body["pinned"].is_boolean()) throw bad_input("'pinned' true ya da false olmalı.", "'pinned' must be true or false.");
    pinned = body["pinned"].get<bool>();
  }
  c.prepare("UPDATE notes SET updated_at = ? WHERE id = ? AND account_id = ?").args(now_ms, id, account_id).run();
  if (c.changes() == 0) return false;
  if (text) c.prepare("UPDATE notes SET text = ? WHERE id = ?").args(*text, id).run();
  if (color) c.prepare("UPDATE notes SET color = ? WHERE id = ?").args(*color, id).run();
  if (pinned) c.prepare("UPDATE notes SET pinned = ? WHERE id = ?").args(*pinned, id).run();
  return true;
}

}  // namespace ov
