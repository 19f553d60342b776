#include "mail/scheduled.h"

#include <algorithm>

#include "mail/mailbox.h"
#include "mail/store.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"
#include "util/json_limits.h"

namespace ov {

using nlohmann::json;

std::string new_item_id() { return "s" + lower_ascii(random_alnum(15)); }

json pending_counts(Conn& c, const std::string& account_id) {
  json out = {{"accountId", account_id}, {"send", 0}, {"snooze", 0}, {"followup", 0}};
  auto s = c.prepare("SELECT kind, COUNT(*) FROM scheduled WHERE account_id = ? GROUP BY kind");
  s.args(account_id);
  while (s.step()) out[s.text(0)] = s.i64(1);
  return out;
}

json scheduled_items(Conn& c, const std::string& account_id) {
  json l = json::array();
  auto s = c.prepare("SELECT id, kind, subject, to_json, due_at, held FROM scheduled WHERE account_id = ? "
                     "ORDER BY due_at, id LIMIT 2000");
  s.args(account_id);
  while (s.step()) {
    l.push_back({{"id", s.text(0)}, {"kind", s.text(1)}, {"subject", s.text(2)}, {"to", stored_array(s.text(3))},
                 {"dueAt", s.i64(4)}, {"held", s.i64(5) != 0}});
  }
  return l;
}

namespace {

// Returns a snoozed message to the inbox and drops its item. A message the user moved out of
// the snooze folder meanwhile stays where it is.
void return_snoozed(Conn& c, const std::string& account_id, const std::string& item_id, std::optional<int64_t> pk) {
  if (pk) {
    auto s = c.prepare("SELECT f.id, f.account_id, f.path, f.role, f.uid_validity, f.uid_next, m.uid FROM messages m "
                       "JOIN folders f ON f.id = m.folder_id WHERE m.id = ? AND m.account_id = ?");
    s.args(*pk, account_id);
    if (s.step() && s.text(2) == kSnoozeFolder) {
      Folder from{s.i64(0), s.text(1), s.text(2), s.opt_text(3), s.i64(4), s.i64(5)};
      int64_t uid = s.i64(6);
      move_messages(c, account_id, from, {uid}, require_folder(c, account_id, "inbox"));
    }
  }
  c.prepare("DELETE FROM scheduled WHERE id = ? AND account_id = ?").args(item_id, account_id).run();
}

}  // namespace

// A snooze item names no recipients: the message is the user's own mail coming back.
std::string snooze_message(Conn& c, const std::string& account_id, const std::string& folder, int64_t uid,
                           int64_t until, const std::string& session_id, int64_t now_ms) {
  Folder f = require_folder(c, account_id, folder);
  auto m = c.prepare("SELECT id, subject FROM messages WHERE folder_id = ? AND uid = ?");
  m.args(f.id, uid);
  if (!m.step()) throw ApiError(404, "not_found", "Bu posta artık yok.", "This message no longer exists.");
  int64_t pk = m.i64(0);
  std::string subject = m.text(1);
  auto existing = c.prepare("SELECT id FROM scheduled WHERE account_id = ? AND kind = 'snooze' AND message_pk = ?");
  existing.args(account_id, pk);
  if (existing.step()) {
    std::string old = existing.text(0);
    c.prepare("UPDATE scheduled SET due_at = ? WHERE id = ?").args(until, old).run();
    if (f.path != kSnoozeFolder) move_messages(c, account_id, f, {uid}, ensure_folder(c, account_id, kSnoozeFolder));
    return old;
  }
  if (f.path != kSnoozeFolder) move_messages(c, account_id, f, {uid}, ensure_folder(c, account_id, kSnoozeFolder));
  std::string id = new_item_id();
  c.prepare("INSERT INTO scheduled(id, account_id, session_id, kind, subject, to_json, due_at, held, message_pk, created_at) "
            "VALUES (?,?,?,?,?,?,?,0,?,?)")
      .args(id, account_id, session_id, "snooze", subject, "[]", until, pk, now_ms)
      .run();
  return id;
}

bool cancel_snooze(Conn& c, const std::string& account_id, const std::string& item_id) {
  auto s = c.prepare("SELECT message_pk FROM scheduled WHERE id = ? AND account_id = ? AND kind = 'snooze'");
  s.args(item_id, account_id);
  if (!s.step()) return false;
  return_snoozed(c, account_id, item_id, s.is_null(0) ? std::nullopt : std::optional<int64_t>(s.i64(0)));
  return true;
}

std::vector<std::string> return_due_snoozes(Db& db, int64_t now_ms) {
  return db.write([&](Conn& c) {
    std::vector<std::string> accounts;
    struct Due {
      std::string id, account;
      std::optional<int64_t> pk;
    };
    std::vector<Due> due;
    auto s = c.prepare("SELECT id, account_id, message_pk FROM scheduled WHERE kind = 'snooze' AND due_at <= ? "
                       "ORDER BY due_at, id LIMIT 500");
    s.args(now_ms);
    while (s.step()) due.push_back({s.text(0), s.text(1), s.is_null(2) ? std::nullopt : std::optional<int64_t>(s.i64(2))});
    for (auto& d : due) {
      return_snoozed(c, d.account, d.id, d.pk);
      if (std::find(accounts.begin(), accounts.end(), d.account) == accounts.end()) accounts.push_back(d.account);
    }
    return accounts;
  });
}

int hold_sends_of_account(Conn& c, const std::string& account_id, const std::string& except_session) {
  c.prepare("UPDATE scheduled SET held = 1 WHERE account_id = ? AND kind = 'send' AND held = 0 "
            "AND (?2 = '' OR session_id IS NULL OR session_id <> ?2)")
      .args(account_id, except_session)
      .run();
  return c.changes();
}

int hold_sends_of_session(Conn& c, const std::string& account_id, const std::string& session_id) {
  c.prepare("UPDATE scheduled SET held = 1 WHERE account_id = ? AND kind = 'send' AND held = 0 AND session_id = ?")
      .args(account_id, session_id)
      .run();
  return c.changes();
}

}  // namespace ov
