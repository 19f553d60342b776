#include "manage/manage.h"

#include <algorithm>

#include "auth/accounts.h"
#include "mail/compose.h"
#include "mail/mailbox.h"
#include "mail/mime.h"
#include "mail/store.h"
#include "util/text.h"

namespace ov {

AutoReply load_autoreply(Conn& c, const std::string& account_id) {
  AutoReply a;
  auto s = c.prepare("SELECT enabled, subject, body, from_name, start_s, stop_s FROM autoreplies WHERE account_id = ?");
  s.args(account_id);
  if (!s.step()) return a;
  a.enabled = s.i64(0) != 0;
  a.subject = s.text(1);
  a.body = s.text(2);
  a.from_name = s.text(3);
  if (!s.is_null(4)) a.start = s.i64(4);
  if (!s.is_null(5)) a.stop = s.i64(5);
  return a;
}

void save_autoreply(Conn& c, const std::string& account_id, const AutoReply& a) {
  c.prepare("INSERT INTO autoreplies(account_id, enabled, subject, body, from_name, start_s, stop_s) VALUES (?,?,?,?,?,?,?) "
            "ON CONFLICT(account_id) DO UPDATE SET enabled = excluded.enabled, subject = excluded.subject, "
            "body = excluded.body, from_name = excluded.from_name, start_s = excluded.start_s, stop_s = excluded.stop_s")
      .args(account_id, a.enabled, a.subject, a.body, a.from_name, a.start, a.stop)
      .run();
  // A new period of absence answers every sender once again.
  c.prepare("DELETE FROM autoreply_sent WHERE account_id = ?").args(account_id).run();
}

std::vector<std::string> load_forwards(Conn& c, const std::string& account_id) {
  std::vector<std::string> out;
  auto s = c.prepare("SELECT address FROM forwards WHERE account_id = ? ORDER BY created_at, address LIMIT 10");
  s.args(account_id);
  while (s.step()) out.push_back(s.text(0));
  return out;
}

bool add_forward(Conn& c, const std::string& account_id, const std::string& address) {
  auto have = load_forwards(c, account_id);
  if (std::find(have.begin(), have.end(), address) != have.end()) return true;
  if (static_cast<int>(have.size()) >= kMaxForwards) return false;
  c.prepare("INSERT INTO forwards(account_id, address, created_at) VALUES (?,?,?)")
      .args(account_id, address, static_cast<int64_t>(have.size()))
      .run();
  return true;
}

void remove_forward(Conn& c, const std::string& account_id, const std::string& address) {
  c.prepare("DELETE FROM forwards WHERE account_id = ? AND address = ?").args(account_id, address).run();
}

std::string header_of(const std::string& raw, const std::string& name) {
  std::string want = lower_ascii(name) + ":";
  size_t pos = 0;
  std::string value;
  bool in = false;
  while (pos < raw.size()) {
    size_t end = raw.find('\n', pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) break;  // end of the header
    if (line[0] == ' ' || line[0] == '\t') {
      if (in) value += " " + trim(line);
      continue;
    }
    if (in) return trim(value);
    if (lower_ascii(line.substr(0, want.size())) == want) {
      in = true;
      value = line.substr(want.size());
    }
  }
  return in ? trim(value) : std::string();
}

namespace {

// Mail that no person wrote, or that went to many: never answered automatically.
bool machine_mail(const std::string& raw, const std::string& sender) {
  std::string auto_sub = lower_ascii(header_of(raw, "Auto-Submitted"));
  if (!auto_sub.empty() && auto_sub != "no") return true;
  std::string prec = lower_ascii(header_of(raw, "Precedence"));
  if (prec == "bulk" || prec == "list" || prec == "junk") return true;
  if (!header_of(raw, "List-Id").empty() || !header_of(raw, "List-Unsubscribe").empty()) return true;
  std::string local = lower_ascii(sender.substr(0, sender.find('@')));
  for (const char* w : {"mailer-daemon", "postmaster", "noreply", "no-reply", "donotreply", "do-not-reply"})
    if (local == w) return true;
  return false;
}

std::string one_line(const std::string& s) {
  std::string out;
  for (char ch : s) out += (ch == '\r' || ch == '\n') ? ' ' : ch;
  return out;
}

}  // namespace

AfterDelivery after_delivery(Conn& c, const std::string& account_id, const std::string& raw, int64_t now_ms) {
  AfterDelivery out;
  auto acc = account_by_id(c, account_id);
  if (!acc) return out;
  bool forwarded_copy = !header_of(raw, "X-Orvane-Forwarded").empty();
  if (!forwarded_copy) {
    for (auto& f : load_forwards(c, account_id))
      if (f != acc->email) out.forward_to.push_back(f);
    if (!out.forward_to.empty()) out.forward_raw = "X-Orvane-Forwarded: " + acc->email + "\r\n" + raw;
  }

  AutoReply a = load_autoreply(c, account_id);
  int64_t now_s = now_ms / 1000;
  if (!a.enabled || (a.start && now_s < *a.start) || (a.stop && now_s > *a.stop)) return out;
  auto p = parse_message(raw);
  if (!p || p->from.empty()) return out;
  std::string sender = lower_ascii(p->from.front().address);
  if (!looks_like_address(sender) || sender == acc->email || machine_mail(raw, sender)) return out;
  // Mail that does not name the account among its recipients (a list, a blind copy) is not answered.
  bool named = false;
  for (auto* list : {&p->to, &p->cc})
    for (auto& r : *list) named = named || lower_ascii(r.address) == acc->email;
  if (!named) return out;
  auto s = c.prepare("SELECT sent_at FROM autoreply_sent WHERE account_id = ? AND sender = ?");
  s.args(account_id, sender);
  if (s.step() && now_ms - s.i64(0) < kAutoReplyPeriodMs) return out;
  c.prepare("INSERT INTO autoreply_sent(account_id, sender, sent_at) VALUES (?,?,?) "
            "ON CONFLICT(account_id, sender) DO UPDATE SET sent_at = excluded.sent_at")
      .args(account_id, sender, now_ms)
      .run();

  OutgoingMail m;
  m.from_name = one_line(a.from_name.empty() ? acc->display_name : a.from_name);
  m.from_address = acc->email;
  m.to.push_back(Recipient{"", sender});
  m.subject = one_line(a.subject.empty() ? "Otomatik yanıt" : a.subject);
  m.text = a.body;
  if (auto id = clean_message_id(p->message_id)) {
    m.in_reply_to = *id;
    m.references = {*id};
  }
  auto built = build_outgoing(m, {}, false, now_ms);
  out.reply = std::make_pair(sender, "Auto-Submitted: auto-replied\r\n" + built.raw);
  return out;
}

int64_t tidy_receipts(Conn& c, const std::string& account_id) {
  Folder inbox = require_folder(c, account_id, "inbox");
  std::vector<int64_t> uids;
  auto s = c.prepare("SELECT m.uid, r.raw FROM messages m JOIN message_raw r ON r.message_pk = m.id "
                     "WHERE m.folder_id = ? ORDER BY m.uid LIMIT 5000");
  s.args(inbox.id);
  while (s.step()) {
    std::string type = lower_ascii(header_of(s.text(1).substr(0, 16384), "Content-Type"));
    if (type.find("multipart/report") != std::string::npos && type.find("disposition-notification") != std::string::npos)
      uids.push_back(s.i64(0));
  }
  if (uids.empty()) return 0;
  Folder to = ensure_folder(c, account_id, "Okundu bilgileri");
  return move_messages(c, account_id, inbox, uids, to);
}

AutoClean load_autoclean(Conn& c, const std::string& account_id) {
  AutoClean a;
  auto s = c.prepare("SELECT trash_days, junk_days, last_at, last_trash, last_junk FROM autoclean WHERE account_id = ?");
  s.args(account_id);
  if (!s.step()) return a;
  a.trash_days = static_cast<int>(s.i64(0));
  a.junk_days = static_cast<int>(s.i64(1));
  if (!s.is_null(2)) a.last_at = s.i64(2);
  a.last_trash = s.i64(3);
  a.last_junk = s.i64(4);
  return a;
}

void save_autoclean_days(Conn& c, const std::string& account_id, int trash_days, int junk_days) {
  c.prepare("INSERT INTO autoclean(account_id, trash_days, junk_days) VALUES (?,?,?) "
            "ON CONFLICT(account_id) DO UPDATE SET trash_days = excluded.trash_days, junk_days = excluded.junk_days")
      .args(account_id, trash_days, junk_days)
      .run();
}

std::vector<std::string> run_autoclean(Conn& c, int64_t now_ms) {
  struct Job {
    std::string account;
    int trash, junk;
  };
  std::vector<Job> jobs;
  auto s = c.prepare("SELECT account_id, trash_days, junk_days FROM autoclean WHERE trash_days > 0 OR junk_days > 0 LIMIT 10000");
  while (s.step()) jobs.push_back({s.text(0), static_cast<int>(s.i64(1)), static_cast<int>(s.i64(2))});
  std::vector<std::string> changed;
  for (auto& j : jobs) {
    int64_t counts[2] = {0, 0};
    const char* roles[2] = {"trash", "junk"};
    int days[2] = {j.trash, j.junk};
    for (int k = 0; k < 2; ++k) {
      if (days[k] <= 0) continue;
      auto f = find_folder(c, j.account, roles[k]);
      if (!f) continue;
      std::vector<int64_t> uids;
      auto q = c.prepare("SELECT uid FROM messages WHERE folder_id = ? AND received_ms < ? LIMIT 5000");
      q.args(f->id, static_cast<int64_t>(now_ms - int64_t{days[k]} * 24 * 3600 * 1000));
      while (q.step()) uids.push_back(q.i64(0));
      if (!uids.empty()) counts[k] = delete_messages(c, *f, uids);
    }
    c.prepare("UPDATE autoclean SET last_at = ?, last_trash = ?, last_junk = ? WHERE account_id = ?")
        .args(now_ms, counts[0], counts[1], j.account)
        .run();
    if (counts[0] + counts[1] > 0) changed.push_back(j.account);
  }
  return changed;
}

}  // namespace ov
