#include "delivery/tracking.h"

#include <algorithm>
#include <map>

#include "delivery/classify.h"
#include "delivery/reports.h"
#include "mail/mailbox.h"
#include "util/json_limits.h"
#include "util/text.h"

namespace ov {

namespace {

std::string bare_id(std::string s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return s;
}

void insert_row(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& subject,
                const std::string& address, const std::string& status, const std::optional<std::string>& category,
                const std::optional<std::string>& reason, std::optional<int64_t> outbound_id, int64_t now) {
  c.prepare("INSERT INTO delivery_recipients(account_id, message_id, subject, address, status, category, reason, "
            "outbound_id, next_at, sent_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
      .args(account_id, bare_id(message_id), subject, lower_ascii(address), status, category, reason, outbound_id, now,
            now, now)
      .run();
}

// The status as the service names it: a recipient being handed over is still pending.
std::string shown_status(const std::string& s) { return s == "sending" ? "pending" : s; }

constexpr const char* kReceiptsFolder = "Okundu bilgileri";

// The user's hideReceipts preference (off unless set).
bool hides_receipts(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT json FROM user_prefs WHERE account_id = ?");
  s.args(account_id);
  if (!s.step()) return false;
  json j;
  if (read_json(s.text(0), j) != JsonRead::ok || !j.is_object() || !j.contains("ui") || !j["ui"].is_object()) return false;
  auto it = j["ui"].find("hideReceipts");
  return it != j["ui"].end() && it->is_boolean() && it->get<bool>();
}

bool is_failure(const std::string& s) { return s == "bounced" || s == "rejected" || s == "quarantined"; }

json opt_num(Stmt& s, int col) { return s.is_null(col) ? json(nullptr) : json(s.i64(col)); }

// A notify setting of the user's preferences; unset ones take the page's defaults.
bool pref_on(const json& ui, const char* key, bool fallback) {
  auto it = ui.find(key);
  return it == ui.end() || !it->is_boolean() ? fallback : it->get<bool>();
}

std::pair<int64_t, int64_t> seen_marks(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT failed_at, read_at FROM delivery_seen WHERE account_id = ?");
  s.args(account_id);
  if (!s.step()) return {0, 0};
  return {s.i64(0), s.i64(1)};
}

}  // namespace

void track_routed(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& subject,
                  const std::vector<RouteResult>& results, int64_t outbound_id, int64_t now_ms) {
  for (auto& r : results) {
    if (r.status == "outbound")
      insert_row(c, account_id, message_id, subject, r.address, "pending", std::nullopt, std::nullopt, outbound_id,
                 now_ms);
    else if (r.status == "internal")
      insert_row(c, account_id, message_id, subject, r.address, "internal", std::nullopt, std::nullopt, std::nullopt,
                 now_ms);
    else
      insert_row(c, account_id, message_id, subject, r.address, "bounced", "no_such_user",
                 "550 5.1.1 <" + r.address + ">: Recipient address not found", std::nullopt, now_ms);
  }
}

void track_held(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& subject,
                const std::vector<std::string>& recipients, int64_t now_ms) {
  for (auto& r : recipients)
    insert_row(c, account_id, message_id, subject, r, "quarantined", "quarantine",
               "Held: the address is on the bounce list", std::nullopt, now_ms);
}

void link_sent_copy(Conn& c, const std::string& account_id, const std::string& message_id, int64_t sent_pk) {
  c.prepare("UPDATE delivery_recipients SET sent_pk = ? WHERE account_id = ? AND message_id = ? AND sent_pk IS NULL")
      .args(sent_pk, account_id, bare_id(message_id))
      .run();
}

namespace {

// A bounce report from farther on (the hop accepted the message, a later server refused it):
// the recipients it names as failed become bounced with the reported reply.
void note_remote_bounce(Conn& c, const std::string& account_id, const std::string& raw, int64_t now_ms) {
  auto r = parse_delivery_report(raw);
  if (!r || !(*r)["original"].is_object() || !(*r)["original"].contains("messageId")) return;
  std::string mid = bare_id((*r)["original"]["messageId"].get<std::string>());
  for (auto& x : (*r)["recipients"]) {
    if (x["action"] != "failed") continue;
    std::string diag = x["diagnostic"].is_string() ? x["diagnostic"].get<std::string>() : "";
    int code = diag.size() >= 3 && isdigit(static_cast<unsigned char>(diag[0])) ? std::atoi(diag.substr(0, 3).c_str()) : 550;
    c.prepare("UPDATE delivery_recipients SET status = 'bounced', category = ?, reason = ?, updated_at = ? "
              "WHERE account_id = ? AND message_id = ? AND address = ? AND status IN ('delivered','pending','deferred')")
        .args(failure_category(code < 500 ? 550 : code, diag), diag, now_ms, account_id, mid,
              lower_ascii(x["address"].get<std::string>()))
        .run();
  }
}

}  // namespace

void note_incoming_report(Conn& c, const std::string& account_id, const std::string& raw, Stored& st, int64_t now_ms) {
  bool dsn = raw.find("elivery-status") != std::string::npos || raw.find("ELIVERY-STATUS") != std::string::npos;
  if (dsn) note_remote_bounce(c, account_id, raw, now_ms);
  if (raw.find("isposition-notification") == std::string::npos &&
      raw.find("ISPOSITION-NOTIFICATION") == std::string::npos)
    return;
  auto r = parse_read_report(raw);
  if (!r) return;
  Folder inbox = require_folder(c, account_id, "inbox");
  if (st.folder == inbox.path && hides_receipts(c, account_id)) {
    Folder target = ensure_folder(c, account_id, kReceiptsFolder);
    move_messages(c, account_id, inbox, {st.uid}, target);
    st.folder = target.path;
    st.uid = target.uid_next;
    st.uid_validity = target.uid_validity;
  }
  if (r->disposition.rfind("deleted", 0) == 0) return;  // deleted unread: no read mark
  std::string who = r->recipient;
  if (who.empty()) {
    auto s = c.prepare("SELECT from_addr FROM messages WHERE id = ?");
    s.args(st.message_pk);
    if (s.step()) who = lower_ascii(s.text(0));
  }
  c.prepare("UPDATE delivery_recipients SET read_at = ?, updated_at = ? "
            "WHERE account_id = ? AND message_id = ? AND address = ? AND read_at IS NULL")
      .args(now_ms, now_ms, account_id, bare_id(r->original_message_id), who)
      .run();
}

json sent_states(Conn& c, const std::string& account_id, const json& items) {
  json states = json::object();
  auto sent = find_folder(c, account_id, "sent");
  for (auto& it : items) {
    if (!it.is_object() || !it.contains("uid") || !it["uid"].is_number_integer()) continue;
    int64_t uid = it["uid"].get<int64_t>();
    std::string mid = it.contains("messageId") && it["messageId"].is_string() ? bare_id(it["messageId"].get<std::string>()) : "";
    int64_t pk = 0;
    if (sent) {
      auto s = c.prepare("SELECT id, message_id FROM messages WHERE folder_id = ? AND uid = ?");
      s.args(sent->id, uid);
      if (s.step()) {
        pk = s.i64(0);
        if (mid.empty()) mid = bare_id(s.text(1));
      }
    }
    auto s = c.prepare("SELECT status, read_at FROM delivery_recipients WHERE account_id = ? AND "
                       "(sent_pk = ? OR (sent_pk IS NULL AND message_id = ?)) LIMIT 500");
    s.args(account_id, pk, mid);
    int64_t total = 0, failed = 0, read = 0, deferred = 0, pending = 0, internal = 0, read_at = 0;
    while (s.step()) {
      std::string st = shown_status(s.text(0));
      ++total;
      if (is_failure(st)) ++failed;
      if (st == "deferred") ++deferred;
      if (st == "pending") ++pending;
      if (st == "internal") ++internal;
      if (!s.is_null(1)) {
        ++read;
        read_at = std::max(read_at, s.i64(1));
      }
    }
    if (!total) continue;
    std::string state = failed ? "failed" : read ? "read" : deferred ? "deferred" : pending ? "pending"
                        : internal == total ? "internal" : "delivered";
    states[std::to_string(uid)] = {{"state", state}, {"total", total}, {"failed", failed}, {"read", read},
                                   {"readAt", read_at ? json(read_at) : json(nullptr)}};
  }
  return states;
}

json message_recipients(Conn& c, const std::string& account_id, int64_t message_pk, const std::string& message_id) {
  json out = json::array();
  auto s = c.prepare("SELECT address, status, category, reason, read_at FROM delivery_recipients WHERE account_id = ? "
                     "AND (sent_pk = ? OR (sent_pk IS NULL AND message_id = ?)) ORDER BY id LIMIT 500");
  s.args(account_id, message_pk, bare_id(message_id));
  while (s.step()) {
    std::string st = shown_status(s.text(1));
    out.push_back({{"address", s.text(0)}, {"status", st},
                   {"category", s.is_null(2) ? json(nullptr) : json(s.text(2))},
                   {"reason", s.is_null(3) ? json(nullptr) : json(s.text(3))}, {"readAt", opt_num(s, 4)}});
  }
  return out;
}

std::optional<int64_t> locate_sent(Conn& c, const std::string& account_id, const std::string& to, int64_t time_ms) {
  auto sent = find_folder(c, account_id, "sent");
  if (!sent) return std::nullopt;
  auto s = c.prepare("SELECT m.uid FROM delivery_recipients d JOIN messages m ON m.id = d.sent_pk "
                     "WHERE d.account_id = ? AND d.address = ? AND m.folder_id = ? "
                     "ORDER BY abs(d.sent_at - ?), d.id DESC LIMIT 1");
  s.args(account_id, lower_ascii(trim(to)), sent->id, time_ms);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

json delivery_alerts(Conn& c, const std::string& account_id, const json& ui, int64_t now_ms) {
  auto [failed_seen, read_seen] = seen_marks(c, account_id);
  bool notify_failed = pref_on(ui, "notifyFailed", true), notify_read = pref_on(ui, "notifyRead", true),
       notify_delayed = pref_on(ui, "notifyDelayed", false);
  // Failed or long-deferred recipients of the last 30 days, grouped by message.
  struct Item {
    std::string id, subject;
    int64_t time = 0, changed = 0;
    bool hard = false;
    json recipients = json::array();
  };
  std::vector<Item> items;
  std::map<std::string, size_t> by_message;
  auto s = c.prepare("SELECT message_id, subject, sent_at, updated_at, address, status, category, id "
                     "FROM delivery_recipients WHERE account_id = ? AND sent_at > ? AND "
                     "(status IN ('bounced','rejected','quarantined') OR (status = 'deferred' AND sent_at <= ?)) "
                     "ORDER BY sent_at DESC, id LIMIT 500");
  s.args(account_id, int64_t(now_ms - 30LL * 86400000), int64_t(now_ms - kDelayedMs));
  while (s.step()) {
    std::string mid = s.text(0);
    auto [pos, fresh] = by_message.emplace(mid, items.size());
    if (fresh) items.push_back({"d" + std::to_string(s.i64(7)), s.text(1), s.i64(2), 0});
    Item& it = items[pos->second];
    std::string st = s.text(5);
    it.hard = it.hard || is_failure(st);
    it.changed = std::max(it.changed, s.i64(3));
    it.recipients.push_back({{"address", s.text(4)}, {"status", st}, {"category", s.is_null(6) ? json(nullptr) : json(s.text(6))}});
  }
  json failed = json::array();
  int64_t unseen = 0;
  for (auto& it : items) {
    if (failed.size() >= 50) break;
    bool delayed_only = !it.hard;
    if (delayed_only ? !notify_delayed : !notify_failed) continue;
    bool is_unseen = it.changed > failed_seen;
    if (is_unseen) ++unseen;
    // A card is offered for what changed in the last three days; the page remembers dismissals.
    bool toast = it.changed > now_ms - 3LL * 86400000;
    failed.push_back({{"id", it.id}, {"toast", toast}, {"subject", it.subject}, {"time", it.time},
                      {"delayedOnly", delayed_only}, {"unseen", is_unseen}, {"recipients", it.recipients}});
  }
  json reads = json::array();
  if (notify_read) {
    auto r = c.prepare("SELECT d.message_id, d.address, d.subject, d.read_at, m.uid FROM delivery_recipients d "
                       "LEFT JOIN messages m ON m.id = d.sent_pk WHERE d.account_id = ? AND d.read_at > ? "
                       "ORDER BY d.read_at DESC LIMIT 50");
    r.args(account_id, read_seen);
    while (r.step())
      reads.push_back({{"msgid", r.text(0)}, {"rcpt", r.text(1)}, {"subject", r.text(2)}, {"at", r.i64(3)},
                       {"uid", opt_num(r, 4)}});
  }
  return {{"failed", {{"count", unseen}, {"items", failed}}}, {"reads", reads},
          {"seen", {{"failedAt", failed_seen}, {"readAt", read_seen}}}};
}

void mark_alerts_seen(Conn& c, const std::string& account_id, const std::string& kind, int64_t now_ms) {
  if (kind == "failed")
    c.prepare("INSERT INTO delivery_seen(account_id, failed_at) VALUES (?, ?) "
              "ON CONFLICT(account_id) DO UPDATE SET failed_at = excluded.failed_at")
        .args(account_id, now_ms)
        .run();
  else if (kind == "read")
    c.prepare("INSERT INTO delivery_seen(account_id, read_at) VALUES (?, ?) "
              "ON CONFLICT(account_id) DO UPDATE SET read_at = excluded.read_at")
        .args(account_id, now_ms)
        .run();
}

}  // namespace ov
