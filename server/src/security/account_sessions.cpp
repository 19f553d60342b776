#include "security/account_sessions.h"

#include "auth/sessions.h"

namespace ov {

json account_sessions(Conn& c, const std::string& account_id, const std::string& current_sid) {
  json out = json::array();
  auto s = c.prepare(
      "SELECT d.id, d.platform, d.device_name, d.last_seen, d.last_ip FROM device_sessions d "
      "JOIN device_accounts a ON a.session_id = d.id WHERE a.account_id = ? ORDER BY d.last_seen DESC LIMIT 200");
  s.args(account_id);
  while (s.step()) {
    std::string platform = s.text(1);
    if (platform != "windows" && platform != "macos" && platform != "ios" && platform != "android" && platform != "web")
      platform = "web";
    out.push_back({{"id", s.text(0)},
                   {"platform", platform},
                   {"name", s.text(2)},
                   {"current", s.text(0) == current_sid},
                   {"lastSeen", s.i64(3)},
                   {"lastIp", s.text(4)}});
  }
  return out;
}

bool end_account_session(Conn& c, const std::string& account_id, const std::string& sid,
                         std::vector<std::string>& ended) {
  if (!session_remove_account(c, sid, account_id)) return false;
  c.prepare("DELETE FROM signin_tickets WHERE session_id = ? AND account_id = ?").args(sid, account_id).run();
  if (session_account_ids(c, sid).empty()) {
    end_session(c, sid, false);
    ended.push_back(sid);
  }
  return true;
}

int end_other_account_sessions(Conn& c, const std::string& account_id, const std::string& keep,
                               std::vector<std::string>& ended) {
  int n = 0;
  for (auto& sid : sessions_holding(c, account_id))
    if (sid != keep && end_account_session(c, account_id, sid, ended)) ++n;
  return n;
}

}  // namespace ov
