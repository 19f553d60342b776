// Labels on messages: the account's own label ids (the names and colours live in the user's
// preferences) kept on each message like IMAP keywords. They stay with a message when it moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/mailbox.h"
#include "storage/db.h"

namespace ov {

constexpr size_t kMaxLabelsPerChange = 30;
constexpr int kLabeledListLimit = 2000;

// A label id as the preferences hold it: 1 to 32 lower-case letters and digits.
bool valid_label_id(const std::string& id);

// Adds, then removes, label ids on messages of one folder (every uid must exist).
void change_labels(Conn& c, const Folder& f, const std::vector<int64_t>& uids, const std::vector<std::string>& add,
                   const std::vector<std::string>& remove);

// The label ids of one message.
nlohmann::json labels_of(Conn& c, int64_t message_pk);

// Fills the `labels` of list items of one folder.
void fill_labels(Conn& c, int64_t folder_id, nlohmann::json& items);
// Fills the `labels` of list items that name their own `folder` (starred, search results).
void fill_labels_by_folder(Conn& c, const std::string& account_id, nlohmann::json& items);

// The account's messages carrying a label, newest first, each with its `folder`; Trash and Spam
// are left out.
nlohmann::json labeled_messages(Conn& c, const std::string& account_id, const std::string& label);

}  // namespace ov
