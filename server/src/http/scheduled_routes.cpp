// The scheduled list (sends, follow-ups and snoozes), its changes, and the server's one loop
// over the jobs that are due on the server clock.
#include <cstdio>

#include "http/api.h"
#include "mail/compose.h"
#include "mail/followups.h"
#include "mail/mailbox.h"
#include "mail/scheduled.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr int64_t kMinLeadMs = 60 * 1000;
constexpr int64_t kMaxLeadMs = 366LL * 24 * 3600 * 1000;

ApiError item_not_found() {
  return ApiError(404, "not_found", "Planlı işlem bulunamadı.", "The scheduled item was not found.");
}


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
  address_array(body, "replyToAddress");
  if (to.empty() && cc.empty() && bcc.empty())
    throw bad_input("En az bir alıcı gerekli.", "At least one recipient is required.");
  opt_string(body, "subject", 300);
  opt_string(body, "html", 20u << 20);
  opt_string(body, "text", 20u << 20);
  opt_string(body, "fromName", 200);
  opt_string(body, "organization", 200);
  if (auto p = opt_string(body, "priority", 10); p && *p != "high" && *p != "low")
    throw bad_input("'priority' high ya da low olmalı.", "'priority' must be high or low.");
  if (body.contains("followUpDays")) {
    auto& d = body["followUpDays"];
    if (!d.is_number_integer() || (d != 1 && d != 3 && d != 7))
      throw bad_input("'followUpDays' 1, 3 ya da 7 olmalı.", "'followUpDays' must be 1, 3 or 7.");
  }
  if (body.contains("attachments")) {
    auto& a = body["attachments"];
    if (!a.is_array() || a.size() > 50) throw bad_input("En çok 50 ek eklenebilir.", "At most 50 attachments are allowed.");
    for (auto& e : a)
      if (!e.is_object() || !e.contains("filename") || !e["filename"].is_string() || !e.contains("content") ||
          !e["content"].is_string() || !base64_decode(e["content"].get<std::string>()))
        throw bad_input("'attachments' içinde geçersiz bir ek var.", "'attachments' holds an invalid attachment.");
  }
  opt_bool(body, "readReceipt");
  opt_bool(body, "dsn");
}

// Thrown inside a send's transaction when its item was cancelled, moved or held meanwhile.
struct CalledOff {};

}  // namespace

// Scheduled sends. The item leaves the table in the send's own transaction, so a cancel that
// comes while the message is built calls the send off, and a stop at any point either sent it
// (and the item is gone) or did not (and it is sent at the next start): exactly once. A daily
// limit moves the message into the outgoing quarantine, and the item leaves the list in that
// same step, so it has one place to be released from. A suspension holds the item until
// approved; an item that can no longer be built (its forwarded source is gone) becomes a draft,
// so the user's text is never lost.
int Api::send_due_scheduled(int64_t now) {
  struct Due {
    std::string id, account_id, body;
  };
  auto due = ctx_.db.read([&](Conn& c) {
    std::vector<Due> out;
    auto s = c.prepare("SELECT id, account_id, body_json FROM scheduled WHERE kind = 'send' AND held = 0 AND due_at <= ? "
                       "ORDER BY due_at, id LIMIT 50");
    s.args(now);
    while (s.step()) out.push_back({s.text(0), s.text(1), s.is_null(2) ? "" : s.text(2)});
    return out;
  });
  int sent = 0;
  for (auto& d : due) {
    auto drop = [&] { ctx_.db.write([&](Conn& c) { c.prepare("DELETE FROM scheduled WHERE id = ?").args(d.id).run(); }); };
    auto hold = [&] { ctx_.db.write([&](Conn& c) { c.prepare("UPDATE scheduled SET held = 1 WHERE id = ?").args(d.id).run(); }); };
    auto account = ctx_.db.read([&](Conn& c) { return account_by_id(c, d.account_id); });
    if (!account) {
      drop();
      continue;
    }
    std::optional<OutgoingMail> m;
    try {
      m = parse_send_body(json::parse(d.body), false);
      m->from_address = account->email;
      if (m->from_name.empty()) m->from_name = account->display_name;
      send_now(*account, *m, [&](Conn& c) {
        c.prepare("DELETE FROM scheduled WHERE id = ? AND kind = 'send' AND held = 0 AND due_at <= ?").args(d.id, now).run();
        if (c.changes() == 0) throw CalledOff{};
      });
      ++sent;
    } catch (const CalledOff&) {
    } catch (const ApiError& e) {
      if (e.status == 429) continue;  // held in the quarantine; the item went with it
      if (e.status == 403) {
        hold();
        continue;
      }
      try {
        if (m) {
          BuiltMessage built = build_outgoing(*m, BuildExtras{}, true, server_clock().now_ms());
          ctx_.db.write([&](Conn& c) {
            StoreOptions opt;
            opt.folder = "drafts";
            opt.seen = true;
            opt.draft = true;
            store_message(c, account->id, built.raw, opt);
            c.prepare("DELETE FROM scheduled WHERE id = ?").args(d.id).run();
          });
        } else {
          drop();
        }
      } catch (const std::exception& ex) {
        std::fprintf(stderr, "orvane-server: scheduled item %s could not be kept as a draft: %s\n", d.id.c_str(), ex.what());
        hold();
      }
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "orvane-server: scheduled item %s failed: %s\n", d.id.c_str(), ex.what());
      hold();
    }
  }
  return sent;
}

std::vector<std::string> Api::run_due_jobs() {
  int64_t now = server_clock().now_ms();
  std::vector<std::string> touched = return_due_snoozes(ctx_.db, now);
  send_due_scheduled(now);
  // A fired reminder is no new mail: the page finds it with its sent alerts.
  fire_due_follow_ups(ctx_.db, now);
  return touched;
}

void Api::install_scheduled(httplib::Server& svr) {
  on_account(svr, "GET", "/scheduled", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return scheduled_items(c, ar.account.id); }));
  });
  on_account(svr, "POST", "/scheduled", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    check_send_body(body);
    int64_t now = server_clock().now_ms();
    int64_t due = due_field(body, "sendAt", now, true);
    std::string id = new_item_id();
    json to = json(address_array(body, "to"));
    json stored = body;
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
    std::string id = ar.req.matches[2];
    json body = parse_object_body(ar.req);
    only_keys(body, {"sendAt"});
    int64_t due = due_field(body, "sendAt", server_clock().now_ms(), false);
    bool ok = ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE scheduled SET due_at = ? WHERE id = ? AND account_id = ? AND kind = 'send'").args(due, id, ar.account.id).run();
      return c.changes() > 0;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/scheduled/([A-Za-z0-9_-]{1,64})/approve", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    bool ok = ctx_.db.write([&](Conn& c) {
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
      if (cancel_snooze(c, ar.account.id, id)) return true;
      c.prepare("DELETE FROM scheduled WHERE id = ? AND account_id = ?").args(id, ar.account.id).run();
      return c.changes() > 0;
    });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/snooze", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "until"});
    std::string name = req_string(body, "folder", 1000);
    int64_t uid = body_uid(body);
    int64_t now = server_clock().now_ms();
    int64_t until = due_field(body, "until", now, true);
    std::string id = ctx_.db.write(
        [&](Conn& c) { return snooze_message(c, ar.account.id, name, uid, until, ar.caller.session.id, now); });
    send_json(ar.res, 201, {{"id", id}, {"dueAt", until}});
  });
  on_account(svr, "POST", "/snooze/([A-Za-z0-9_-]{1,64})/cancel", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    bool ok = ctx_.db.write([&](Conn& c) { return cancel_snooze(c, ar.account.id, id); });
    if (!ok) throw item_not_found();
    send_no_content(ar.res);
  });
}

}  // namespace ov
