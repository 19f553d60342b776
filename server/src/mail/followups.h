// Follow-up reminders: a sent message that should raise a reminder when no reply comes.
// The waiting reminder is a scheduled item of kind 'followup'; when its day comes it fires
// once, becoming an alert the account's sent-alerts list holds until the user dismisses it.
// A reply that arrives first ends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/db.h"

namespace ov {

struct FollowUp {
  std::string account_id, subject, message_id;
  std::vector<std::string> to;
  int64_t sent_pk = 0;  // the copy in Sent
  int64_t sent_at = 0, due_at = 0;
};

// Registers a reminder for a message just sent.
void add_follow_up(Conn& c, const std::string& item_id, const FollowUp& f);

// A message stored in a folder of the account that is not Sent or Drafts: when it answers a
// message that waits for a reply (In-Reply-To or References), that reminder ends. A reply in
// Junk becomes an alert of kind 'junk' instead, so that the user learns where it went.
void note_reply(Conn& c, const std::string& account_id, const std::string& folder_role, const std::string& in_reply_to,
                const std::vector<std::string>& references, int64_t uid, int64_t now_ms);

// Fires the reminders due at now_ms: each becomes an alert and leaves the scheduled items.
// Returns how many fired.
int fire_due_follow_ups(Db& db, int64_t now_ms);

// The account's fired reminders as the sent-alerts list gives them, newest first.
nlohmann::json follow_up_alerts(Conn& c, const std::string& account_id);

// Dismisses one fired reminder; false when the account has none with that id.
bool dismiss_follow_up_alert(Conn& c, const std::string& account_id, const std::string& id);

}  // namespace ov
