#include "mail/vip.h"

#include <regex>

#include "util/clock.h"
#include "util/text.h"

namespace ov {

std::optional<std::string> normalize_vip_entry(const std::string& in) {
  // Either a full address or "@domain", and the domain needs a dot: "@example.com" passes, "a@b"
  // does not.
  static const std::regex shape(R"(^([^\s@]+@[^\s@]+\.[^\s@]+|@[^\s@]+\.[^\s@]+)$)");
  if (in.size() > 1024) return std::nullopt;  // keeps the regex walk short
  std::string e = lower_ascii(trim(in));
  if (!std::regex_match(e, shape)) return std::nullopt;
  return e;
}

std::vector<std::string> vip_entries(Conn& c, const std::string& account_id) {
  std::vector<std::string> out;
  auto s = c.prepare("SELECT entry FROM vip_senders WHERE account_id = ? ORDER BY entry LIMIT ?");
  s.args(account_id, static_cast<int64_t>(kVipListLimit));
  while (s.step()) out.push_back(s.text(0));
  return out;
}

bool add_vip_entry(Conn& c, const std::string& account_id, const std::string& entry) {
  // Checked before the limit, so adding an existing entry succeeds even on a full list.
  auto have = c.prepare("SELECT 1 FROM vip_senders WHERE account_id = ? AND entry = ?");
  have.args(account_id, entry);
  if (have.step()) return true;
  auto n = c.prepare("SELECT COUNT(*) FROM vip_senders WHERE account_id = ?");
  n.args(account_id);
  n.step();
  // With 499 entries one more fits; at 500 a new one is refused.
  if (n.i64(0) >= kVipListLimit) return false;
  c.prepare("INSERT INTO vip_senders(account_id, entry, created_at) VALUES (?, ?, ?)")
      .args(account_id, entry, server_clock().now_ms())
      .run();
  return true;
}

void remove_vip_entry(Conn& c, const std::string& account_id, const std::string& entry) {
  c.prepare("DELETE FROM vip_senders WHERE account_id = ? AND entry = ?").args(account_id, entry).run();
}

std::string vip_sender_condition(const std::string& t) {
  // An "@domain" entry matches the end of the address (the '@' included), any other one the
  // whole address.
  return "EXISTS (SELECT 1 FROM vip_senders v WHERE v.account_id = " + t + ".account_id AND (v.entry = lower(" + t +
         ".from_addr) OR (substr(v.entry, 1, 1) = '@' AND length(" + t + ".from_addr) > length(v.entry) AND substr(lower(" +
         t + ".from_addr), -length(v.entry)) = v.entry)))";
}

int64_t vip_unread(Conn& c, const std::string& account_id) {
  // Built once: statements are cached by the address of their text.
  static const std::string sql =
      "SELECT COUNT(*) FROM messages m JOIN folders f ON f.id = m.folder_id "
      "WHERE f.account_id = ? AND f.role = 'inbox' AND m.seen = 0 AND " + vip_sender_condition("m");
  auto s = c.prepare(sql.c_str());
  s.args(account_id);
  s.step();
  return s.i64(0);
}

}  // namespace ov
