// An account's timed jobs: messages to send later, snoozed messages and follow-up reminders.
// They wait in one table on the server clock; the server's job loop runs those that are due
// (snooze returns here, follow-ups in followups.h, sends in the routes' sender). Each job runs
// in one transaction with its own removal from the table, so a job due while the server was
// down runs at the next start, once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/db.h"

namespace ov {

// A new id for a scheduled item (send, follow-up or snooze).
std::string new_item_id();

// Counts of an account's scheduled items by kind: {accountId, send, snooze, followup}.
nlohmann::json pending_counts(Conn& c, const std::string& account_id);

// The account's items as the scheduled list gives them, by due time.
nlohmann::json scheduled_items(Conn& c, const std::string& account_id);

// Moves a message into the snooze folder until `until` (an item already waiting for it gets
// the new time); returns the item's id.
std::string snooze_message(Conn& c, const std::string& account_id, const std::string& folder, int64_t uid,
                           int64_t until, const std::string& session_id, int64_t now_ms);

// Brings a snoozed message back to the inbox and drops its item; false when the account has
// no snooze item of that id.
bool cancel_snooze(Conn& c, const std::string& account_id, const std::string& item_id);

// Brings every snoozed message that is due back to its inbox; returns the accounts touched.
std::vector<std::string> return_due_snoozes(Db& db, int64_t now_ms);

// Sends of an account that wait for their time and were planned from another session than
// `except_session` (or from any, when it is empty) are held until the user approves them:
// after the account's password changed, mail planned before cannot be trusted to be the user's.
int hold_sends_of_account(Conn& c, const std::string& account_id, const std::string& except_session);
// The sends one session scheduled wait for approval again (the session was ended).
int hold_sends_of_session(Conn& c, const std::string& account_id, const std::string& session_id);

}  // namespace ov
