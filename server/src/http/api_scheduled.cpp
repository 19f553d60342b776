// Scheduled sends and snoozed messages: the items the sign-out summary counts and cancels.
#include "http/api.h"
#include "mail/compose.h"
#include "mail/mailbox.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

// Used for scheduled sends and snoozes alike. The result has to stay within the letters, digits,
// underscore and hyphen, and the 64 characters, that the routes below accept as an id.
std::string new_item_id() { return "s" + lower_ascii(random_alnum(15)); }

namespace {

constexpr int64_t kMinLeadMs = 60 * 1000;
// The LL suffix makes the product 64-bit; its 31622400000 ms would not fit in 32 bits.
constexpr int64_t kMaxLeadMs = 366LL * 24 * 3600 * 1000;

ApiError item_not_found() {
  return ApiError(404, "not_found", "Planlı işlem bulunamadı.", "The scheduled item was not found.");
}


// Reads a due time and holds it to the allowed window, with both ends excluded: if now is 1000000,
// then 1060000 is refused and 1060001 accepted. The caller passes now, so the check and the stored
// creation time can use the same instant.
int64_t due_field(const json& body, const char* key, int64_t now, bool upper_limit) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer())
    throw bad_input(std::string("'") + key + "' milisaniye cinsinden bir zaman olmalı.",
                    std::string("'") + key + "' must be a time in epoch milliseconds.");
  int64_t t = it->get<int64_t>();
  if (t <= now + kMinLeadMs)
    throw bad_input("Zaman en az bir dakika sonrası olmalı.", "The time must be at least a minute from now.");
  if (upper_limit && t >= now + kMaxLeadMs)
    throw bad_input("Zaman en çok bir yıl sonrası olabilir.", "The time can be at most a year from now.");
  return t;
}

std::vector<std::string> address_array(const json& body, const char* key) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > 500)
    throw bad_input(std::string("'") + key + "' bir adres listesi olmalı.", std::string("'") + key + "' must be a list of addresses.");
  for (auto& v : *it) {
    auto r = v.is_string() ? parse_recipient(v.get<std::string>()) : std::nullopt;
    if (!r)
      throw bad_input(std::string("'") + key + "' içinde geçersiz bir adres var.", std::string("'") + key + "' holds an invalid address.");
    out.push_back(r->address);
  }
  return out;
}

// The send body of a scheduled item: checked for shape, kept as it came.
void check_send_body(const json& body) {
  only_keys(body, {"to", "cc", "bcc", "subject", "html", "text", "fromName", "replyToAddress", "organization",
                   "attachments", "inReplyTo", "references", "replyTo", "forwardFrom", "forwardAttachments",
                   "attachOriginal", "followUpDays", "priority", "readReceipt", "dsn", "sendAt"});
  auto to = address_array(body, "to"), cc = address_array(body, "cc"), bcc = address_array(body, "bcc");
  // Called only for its errors; the list is dropped because the body is stored whole. The
  // optional-field checks below work the same way.
  address_array(body, "replyToAddress");
  if (to.empty() && cc.empty() && bcc.empty())
    throw bad_input("En az bir alıcı gerekli.", "At least one recipient is required.");
  opt_string(body, "subject", 300);
  // 20 shifted left by 20 bits is 20971520, the size limit for each of the two bodies.
  opt_string(body, "html", 20u << 20);
  opt_string(body, "text", 20u << 20);
  opt_string(body, "fromName", 200);
  opt_string(body, "organization", 200);
  if (auto p = opt_string(body, "priority", 10); p && *p != "high" && *p != "low")
    throw bad_input("'priority' high ya da low olmalı.", "'priority' must be high or low.");
  if (body.contains("followUpDays")) {
    // Present but null is refused here, unlike in the address fields, where null counts as absent.
    auto& d = body["followUpDays"];
    if (!d.is_number_integer() || (d != 1 && d != 3 && d != 7))
      throw bad_input("'followUpDays' 1, 3 ya da 7 olmalı.", "'followUpDays' must be 1, 3 or 7.");
  }
  if (body.contains("attachments")) {
    auto& a = body["attachments"];
    if (!a.is_array() || a.size() > 50) throw bad_input("En çok 50 ek eklenebilir.", "At most 50 attachments are allowed.");
    // The order of the tests matters: each key is proven to exist before it is indexed, since
    // indexing a missing key of a const json object is undefined. The decoded bytes are thrown
    // away, so the decode serves only to reject bad content now instead of at sending time.
    for (auto& e : a)
      if (!e.is_object() || !e.contains("filename") || !e["filename"].is_string() || !e.contains("content") ||
          !e["content"].is_string() || !base64_decode(e["content"].get<std::string>()))
        throw bad_input("'attachments' içinde geçersiz bir ek var.", "'attachments' holds an invalid attachment.");
  }
  opt_bool(body, "readReceipt");
  opt_bool(body, "dsn");
}

// Returns a snoozed message to the inbox and drops its item.
void return_snoozed(Conn& c, const std::string& account_id, const std::string& item_id, std::optional<int64_t> pk) {
  // Without a message key there is nothing to move, and only the item is removed.
  if (pk) {
    auto s = c.prepare("SELECT f.id, f.account_id, f.path, f.role, f.uid_validity, f.uid_next, m.uid FROM messages m "
                       "JOIN folders f ON f.id = m.folder_id WHERE m.id = ? AND m.account_id = ?");
    s.args(*pk, account_id);
    // Moves the message only if it still lies in the snooze folder. If the user has filed it
    // elsewhere it stays there, and if it is gone nothing moves.
    if (s.step() && s.text(2) == kSnoozeFolder) {
      // Filled by position, so the column order of the SELECT must follow the field order of
      // Folder.
      Folder from{s.i64(0), s.text(1), s.text(2), s.opt_text(3), s.i64(4), s.i64(5)};
      int64_t uid = s.i64(6);
      move_messages(c, account_id, from, {uid}, require_folder(c, account_id, "inbox"));
    }
  }
  // Runs in every case that gets this far, moved or not. A snooze item left behind would still be
  // due and be picked up again by return_due_snoozes.
  c.prepare("DELETE FROM scheduled WHERE id = ? AND account_id = ?").args(item_id, account_id).run();
}

}  // namespace

json pending_counts(Conn& c, const std::string& account_id) {
  // The zeros are needed because GROUP BY gives no row for a kind without items, and readers can
  // then rely on all three keys.
  json out = {{"accountId", account_id}, {"send", 0}, {"snooze", 0}, {"followup", 0}};
  auto s = c.prepare("SELECT kind, COUNT(*) FROM scheduled WHERE account_id = ? GROUP BY kind");
  s.args(account_id);
  while (s.step()) out[s.text(0)] = s.i64(1);
  return out;
}

// Returns every snooze whose time has come to the inbox, up to a limit per call, and names each
// affected account once, however many of its messages moved.
std::vector<std::string> return_due_snoozes(Db& db) {
  int64_t now = server_clock().now_ms();
  return db.write([&](Conn& c) {
    std::vector<std::string> accounts;
    struct Due {
      std::string id, account;
      std::optional<int64_t> pk;
    };
    // The rows are collected before any is handled, because return_snoozed deletes from the table
    // this statement is reading.
    std::vector<Due> due;
    // At most 500 items per call keeps one write short; the rest stay due for a later call.
    auto s = c.prepare("SELECT id, account_id, message_pk FROM scheduled WHERE kind = 'snooze' AND due_at <= ? LIMIT 500");
    s.args(now);
    while (s.step()) due.push_back({s.text(0), s.text(1), s.is_null(2) ? std::nullopt : std::optional<int64_t>(s.i64(2))});
    for (auto& d : due) {
      return_snoozed(c, d.account, d.id, d.pk);
      if (std::find(accounts.begin(), accounts.end(), d.account) == accounts.end()) accounts.push_back(d.account);
    }
    return accounts;
  });
}

void Api::install_scheduled(httplib::Server& svr) {
  on_account(svr, "GET", "/scheduled", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) {
      json l = json::array();
      // Lists sends and snoozes together, soonest first, with the id settling equal times so the
      // order is stable.
      auto s = c.prepare("SELECT id, kind, subject, to_json, due_at, held FROM scheduled WHERE account_id = ? ORDER BY due_at, id");
      s.args(ar.account.id);
      while (s.step())
        l.push_back({{"id", s.text(0)}, {"kind", s.text(1)}, {"subject", s.text(2)}, {"to", json::parse(s.text(3))},
                     {"dueAt", s.i64(4)}, {"held", s.i64(5) == 1}});
      return l;
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "POST", "/scheduled", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    check_send_body(body);
    int64_t now = server_clock().now_ms();
    // check_send_body lets sendAt through as a known key but does not check it; that happens here.
    int64_t due = due_field(body, "sendAt", now, true);
    std::string id = new_item_id();
    // Only the "to" list is kept for display, so an item with just cc or bcc recipients shows an
    // empty list. The others remain in the stored body.
    json to = json(address_array(body, "to"));
    json stored = body;
    // The time lives in the due_at column alone. Rescheduling updates only that column, so a copy
    // inside the body would go stale.
    stored.erase("sendAt");
    ctx_.db.write([&](Conn& c) {
      c.prepare("INSERT INTO scheduled(id, account_id, session_id, kind, subject, to_json, due_at, held, body_json, created_at) "
                "VALUES (?,?,?,?,?,?,?,0,?,?)")
          .args(id, ar.account.id, ar.caller.session.id, "send", opt_string(body, "subject", 300).value_or(""), to.dump(), due,
                stored.dump(), now)
          .run();
    });
    send_json(ar.res, 201, {{"id", id}, {"dueAt", due}});
  });
  on_account(svr, "PATCH", "/scheduled/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    // The id is the second capture group, which means the full route pattern has one group before
    // it. Changing the groups in that prefix would shift this index in all routes here.
    std::string id = ar.req.matches[2];
    json body = parse_object_body(ar.req);
    only_keys(body, {"sendAt"});
    // No upper limit when rescheduling; only the one-minute lead is enforced.
    int64_t due = due_field(body, "sendAt", server_clock().now_ms(), false);
    bool ok = ctx_.db.write([&](Conn& c) {
      // Limited to the account and to sends, so a snooze id or another account's id changes no row
      // and gives the same 404 as an unknown one.
      c.prepare("UPDATE scheduled SET due_at = ? WHERE id = ? AND account_id = ? AND kind = 'send'").args(due, id, ar.account.id).run();
      return c.changes() > 0;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/scheduled/([A-Za-z0-9_-]{1,64})/approve", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    bool ok = ctx_.db.write([&](Conn& c) {
      // Clears the hold and leaves the due time as it was. Approving an item that is not held also
      // succeeds, because the row still matches.
      c.prepare("UPDATE scheduled SET held = 0 WHERE id = ? AND account_id = ? AND kind = 'send'").args(id, ar.account.id).run();
      return c.changes() > 0;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });
  // Cancelling a snooze through this path returns the message too: dropping only the item
  // would leave the message in the snooze folder for good.
  on_account(svr, "DELETE", "/scheduled/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    bool ok = ctx_.db.write([&](Conn& c) {
      auto s = c.prepare("SELECT kind, message_pk FROM scheduled WHERE id = ? AND account_id = ?");
      s.args(id, ar.account.id);
      if (!s.step()) return false;
      // return_snoozed deletes the item itself, so only the other kinds need the plain delete.
      if (s.text(0) == "snooze") return_snoozed(c, ar.account.id, id, s.is_null(1) ? std::nullopt : std::optional<int64_t>(s.i64(1)));
      else c.prepare("DELETE FROM scheduled WHERE id = ? AND account_id = ?").args(id, ar.account.id).run();
      return true;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/snooze", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "until"});
    std::string name = req_string(body, "folder", 1000);
    auto uid_it = body.find("uid");
    if (uid_it == body.end() || !uid_it->is_number_integer() || uid_it->get<int64_t>() < 1 || uid_it->get<int64_t>() > 4294967295LL)
      throw bad_input("'uid' 1 ile 4294967295 arasında bir tam sayı olmalı.", "'uid' must be an integer from 1 to 4294967295.");
    int64_t uid = uid_it->get<int64_t>();
    int64_t now = server_clock().now_ms();
    int64_t until = due_field(body, "until", now, true);
    std::string id = ctx_.db.write([&](Conn& c) {
      Folder f = require_folder(c, ar.account.id, name);
      // The uid serves just to find the row. What the item stores is messages.id, the key
      // return_snoozed later searches by, while it reads the folder and uid afresh at that time.
      auto m = c.prepare("SELECT id, subject, from_addr FROM messages WHERE folder_id = ? AND uid = ?");
      m.args(f.id, uid);
      if (!m.step()) throw ApiError(404, "not_found", "Bu posta artık yok.", "This message no longer exists.");
      int64_t pk = m.i64(0);
      std::string subject = m.text(1), from = m.text(2);
      auto existing = c.prepare("SELECT id FROM scheduled WHERE account_id = ? AND kind = 'snooze' AND message_pk = ?");
      existing.args(ar.account.id, pk);
      // Snoozing a message again moves its due time and keeps the old id, so a message has one
      // item and is not returned twice. The answer is 201 in this case too.
      if (existing.step()) {
        std::string old = existing.text(0);
        c.prepare("UPDATE scheduled SET due_at = ? WHERE id = ?").args(until, old).run();
        return old;
      }
      // A message already in the snooze folder but without an item is not moved; it just gains an
      // item.
      if (f.path != kSnoozeFolder) move_messages(c, ar.account.id, f, {uid}, ensure_folder(c, ar.account.id, kSnoozeFolder));
      std::string nid = new_item_id();
      // For a snooze the to_json column holds the sender, or an empty array if there is none. It
      // must always be valid JSON, since the list route parses it.
      c.prepare("INSERT INTO scheduled(id, account_id, session_id, kind, subject, to_json, due_at, held, message_pk, created_at) "
                "VALUES (?,?,?,?,?,?,?,0,?,?)")
          .args(nid, ar.account.id, ar.caller.session.id, "snooze", subject,
                json(from.empty() ? std::vector<std::string>{} : std::vector<std::string>{from}).dump(), until, pk, now)
          .run();
      return nid;
    });
    send_json(ar.res, 201, {{"id", id}, {"dueAt", until}});
  });
  on_account(svr, "POST", "/snooze/([A-Za-z0-9_-]{1,64})/cancel", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    bool ok = ctx_.db.write([&](Conn& c) {
      // Accepts snoozes only, so the id of a scheduled send answers 404 here, whereas the general
      // delete route handles both.
      auto s = c.prepare("SELECT message_pk FROM scheduled WHERE id = ? AND account_id = ? AND kind = 'snooze'");
      s.args(id, ar.account.id);
      if (!s.step()) return false;
      return_snoozed(c, ar.account.id, id, s.is_null(0) ? std::nullopt : std::optional<int64_t>(s.i64(0)));
      return true;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });
}

}  // namespace ov
