// Follow-up reminders: registered on send, ended by a reply, fired once when due.
#include "mail/followups.h"

#include <algorithm>

#include "util/crypto.h"
#include "util/text.h"
#include "util/json_limits.h"

namespace ov {

using nlohmann::json;

namespace {

void raise_alert(Conn& c, const std::string& account_id, const std::string& kind, const std::string& subject,
                 const std::string& to_json, int64_t sent_at, std::optional<int64_t> uid, const std::string& message_id,
                 int64_t now_ms) {
  c.prepare("INSERT INTO followup_alerts(id, account_id, kind, subject, to_json, sent_at, uid, message_id, created_at) "
            "VALUES (?,?,?,?,?,?,?,?,?)")
      .args("u" + lower_ascii(random_alnum(15)), account_id, kind, subject, to_json, sent_at, uid, message_id, now_ms)
      .run();
}

// The uid the sent copy has now in its folder, when it is still in Sent.
std::optional<int64_t> sent_uid(Conn& c, std::optional<int64_t> pk) {
  if (!pk) return std::nullopt;
  auto s = c.prepare("SELECT m.uid FROM messages m JOIN folders f ON f.id = m.folder_id WHERE m.id = ? AND f.role = 'sent'");
  s.args(*pk);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

}  // namespace

void add_follow_up(Conn& c, const std::string& item_id, const FollowUp& f) {
  c.prepare("INSERT INTO scheduled(id, account_id, session_id, kind, subject, to_json, due_at, held, message_pk, message_id, created_at) "
            "VALUES (?,?,NULL,'followup',?,?,?,0,?,?,?)")
      .args(item_id, f.account_id, f.subject, json(f.to).dump(), f.due_at, f.sent_pk, f.message_id, f.sent_at)
      .run();
}

void note_reply(Conn& c, const std::string& account_id, const std::string& folder_role, const std::string& in_reply_to,
                const std::vector<std::string>& references, int64_t uid, int64_t now_ms) {
  if (folder_role == "sent" || folder_role == "drafts") return;
  std::vector<std::string> ids = references;
  if (!in_reply_to.empty()) ids.push_back(in_reply_to);
  ids.erase(std::remove(ids.begin(), ids.end(), std::string()), ids.end());
  for (auto& id : ids) {
    auto s = c.prepare("SELECT id, subject, to_json, created_at FROM scheduled WHERE account_id = ? AND kind = 'followup' AND message_id = ? LIMIT 1000");
    s.args(account_id, id);
    struct Waiting {
      std::string id, subject, to;
      int64_t sent_at;
    };
    std::vector<Waiting> waiting;
    while (s.step()) waiting.push_back({s.text(0), s.text(1), s.text(2), s.i64(3)});
    for (auto& w : waiting) {
      if (folder_role == "junk") raise_alert(c, account_id, "junk", w.subject, w.to, w.sent_at, uid, id, now_ms);
      c.prepare("DELETE FROM scheduled WHERE id = ?").args(w.id).run();
    }
    // A reminder that already fired has been answered after all: it goes too.
    if (folder_role != "junk")
      c.prepare("DELETE FROM followup_alerts WHERE account_id = ? AND message_id = ? AND kind <> 'junk'").args(account_id, id).run();
  }
}

int fire_due_follow_ups(Db& db, int64_t now_ms) {
  return db.write([&](Conn& c) {
    struct Due {
      std::string id, account, subject, to, message_id;
      std::optional<int64_t> pk;
      int64_t sent_at;
    };
    std::vector<Due> due;
    auto s = c.prepare("SELECT id, account_id, subject, to_json, COALESCE(message_id, ''), message_pk, created_at FROM scheduled "
                       "WHERE kind = 'followup' AND due_at <= ? ORDER BY due_at, id LIMIT 500");
    s.args(now_ms);
    while (s.step())
      due.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4),
                     s.is_null(5) ? std::nullopt : std::optional<int64_t>(s.i64(5)), s.i64(6)});
    for (auto& d : due) {
      raise_alert(c, d.account, "noreply", d.subject, d.to, d.sent_at, sent_uid(c, d.pk), d.message_id, now_ms);
      c.prepare("DELETE FROM scheduled WHERE id = ?").args(d.id).run();
    }
    return static_cast<int>(due.size());
  });
}

json follow_up_alerts(Conn& c, const std::string& account_id) {
  json out = json::array();
  auto s = c.prepare("SELECT id, kind, subject, to_json, sent_at, uid FROM followup_alerts WHERE account_id = ? "
                     "ORDER BY created_at DESC, id LIMIT 100");
  s.args(account_id);
  while (s.step()) {
    json to = stored_array(s.text(3));
    json a = {{"id", s.text(0)},
              {"kind", s.text(1)},
              {"subject", s.text(2)},
              {"rcpt", to.empty() ? json(nullptr) : to[0]},
              {"rcptCount", to.size()},
              {"sentAt", s.i64(4)},
              {"uid", s.is_null(5) ? json(nullptr) : json(s.i64(5))}};
    out.push_back(std::move(a));
  }
  return out;
}

bool dismiss_follow_up_alert(Conn& c, const std::string& account_id, const std::string& id) {
  c.prepare("DELETE FROM followup_alerts WHERE id = ? AND account_id = ?").args(id, account_id).run();
  return c.changes() > 0;
}

}  // namespace ov
