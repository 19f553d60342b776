// Muted conversations: a rule of the account's mail filtering that files every later reply
// of a conversation straight into Archive. An entry holds the conversation's Message-IDs; a
// message arriving for the inbox that answers one of them (In-Reply-To or References) goes to
// Archive instead, and its own Message-ID joins the entry so that replies to it follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/mailbox.h"
#include "storage/db.h"

namespace ov {

constexpr int kMutedLimit = 500;
constexpr size_t kMutedIdsLimit = 500;

struct MuteResult {
  std::string name;
  int64_t moved = 0;
};

// Mutes the conversation of a message: the entry is made (or grown) and the conversation's
// messages in the inbox move to Archive.
MuteResult mute_conversation(Conn& c, const std::string& account_id, const Folder& f, int64_t uid);
// The account's entries: [{name, ids}].
nlohmann::json muted_list(Conn& c, const std::string& account_id);
// false when the account has no entry of that name.
bool unmute(Conn& c, const std::string& account_id, const std::string& name);

// Whether a message answering these ids belongs to a muted conversation; when it does, its
// own Message-ID is added to the entry.
bool muted_reply(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& in_reply_to,
                 const std::vector<std::string>& references);

}  // namespace ov
