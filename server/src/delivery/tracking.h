#pragma once
// What became of each recipient of mail an account sent: one row per recipient, written
// when the message is routed and updated by the outbound queue, by read receipts coming back
// and by the user's "seen" marks. The sent folder's tags, the delivery panel and the alert
// bar read it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/store.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

// A recipient for outside domains is deferred for at most this long before it bounces.
constexpr int64_t kGiveUpMs = 3LL * 86400000;
// Mail deferred longer than this counts as delayed in the alerts.
constexpr int64_t kDelayedMs = 3600000;

// Records the routed recipients of a message the account sent (inside route's transaction).
// Outside recipients wait in the queue; local ones are internal; the rest keep their refusal.
void track_routed(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& subject,
                  const std::vector<RouteResult>& results, int64_t outbound_id, int64_t now_ms);
// Recipients held back before routing (the suppression list): quarantined.
void track_held(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& subject,
                const std::vector<std::string>& recipients, int64_t now_ms);
// Ties the rows of a message to its copy in Sent.
void link_sent_copy(Conn& c, const std::string& account_id, const std::string& message_id, int64_t sent_pk);

// A stored message that reports on mail the account sent: a read receipt marks its recipient
// read; with the user's hideReceipts on, one that came
// to the inbox goes on to "Okundu bilgileri" at once. Runs inside store_message's transaction.
void note_incoming_report(Conn& c, const std::string& account_id, const std::string& raw, Stored& st, int64_t now_ms);

// POST sent-status: items [{uid, messageId}] -> {uid: {state, total, failed, read, readAt}}.
json sent_states(Conn& c, const std::string& account_id, const json& items);
// GET delivery: the recipients of one message of the account.
json message_recipients(Conn& c, const std::string& account_id, int64_t message_pk, const std::string& message_id);
// GET sent-locate: the Sent uid of the message sent to `to` nearest to `time_ms`.
std::optional<int64_t> locate_sent(Conn& c, const std::string& account_id, const std::string& to, int64_t time_ms);
// GET sent-alerts without the follow-ups: {failed, reads, seen}; `prefs` is the user's ui record.
json delivery_alerts(Conn& c, const std::string& account_id, const json& ui, int64_t now_ms);
// POST sent-alerts/seen for failed or read.
void mark_alerts_seen(Conn& c, const std::string& account_id, const std::string& kind, int64_t now_ms);

}  // namespace ov
