#include "auth/sessions.h"

#include "util/crypto.h"

namespace ov {

std::optional<DeviceSession> session_by_token(Conn& c, const std::string& token, int64_t now_ms) {
  if (token.empty() || token.size() > 512) return std::nullopt;
  auto s = c.prepare("SELECT id, platform, device_name, last_seen FROM device_sessions "
                     "WHERE token_hash = ? AND last_seen > ?");
  s.args(sha256_hex(token), now_ms - kSessionIdleLifetimeMs);
  if (!s.step()) return std::nullopt;
  return DeviceSession{s.text(0), s.text(1), s.text(2), s.i64(3)};
}

std::vector<std::string> end_idle_sessions(Conn& c, int64_t now_ms) {
  std::vector<std::string> ids;
  // A sweep ends a bounded batch; the next one, a minute later, takes the rest.
  auto s = c.prepare("SELECT id FROM device_sessions WHERE last_seen <= ? ORDER BY last_seen LIMIT 1000");
  s.args(now_ms - kSessionIdleLifetimeMs);
  while (s.step()) ids.push_back(s.text(0));
  for (auto& id : ids) end_session(c, id, false);
  return ids;
}

NewSession create_session(Conn& c, const std::string& platform, const std::string& device_name,
                          const std::string& ip, int64_t now_ms) {
  NewSession n{"s" + random_alnum(15), random_token(32)};
  c.prepare("INSERT INTO device_sessions(id, token_hash, platform, device_name, created_at, last_seen, last_ip) "
            "VALUES (?,?,?,?,?,?,?)")
      .args(n.id, sha256_hex(n.token), platform, device_name, now_ms, now_ms, ip)
      .run();
  return n;
}

void touch_session(Conn& c, const std::string& sid, const std::string& ip, int64_t now_ms) {
  c.prepare("UPDATE device_sessions SET last_seen = ?, last_ip = ? WHERE id = ?").args(now_ms, ip, sid).run();
}

// Adding an account twice changes nothing. A new one goes last: an empty session gives position 1,
// and positions 1 and 3 left after a removal give 4, so the existing order stays as it was.
void session_add_account(Conn& c, const std::string& sid, const std::string& account_id, int64_t now_ms) {
  if (session_holds(c, sid, account_id)) return;
  auto s = c.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM device_accounts WHERE session_id = ?");
  s.args(sid);
  s.step();
  int64_t pos = s.i64(0);
  c.prepare("INSERT INTO device_accounts(session_id, account_id, position, added_at) VALUES (?,?,?,?)")
      .args(sid, account_id, pos, now_ms)
      .run();
}

bool session_remove_account(Conn& c, const std::string& sid, const std::string& account_id) {
  c.prepare("DELETE FROM device_accounts WHERE session_id = ? AND account_id = ?").args(sid, account_id).run();
  return c.changes() > 0;
}

bool session_holds(Conn& c, const std::string& sid, const std::string& account_id) {
  auto s = c.prepare("SELECT 1 FROM device_accounts WHERE session_id = ? AND account_id = ?");
  s.args(sid, account_id);
  return s.step();
}

std::vector<std::string> session_account_ids(Conn& c, const std::string& sid) {
  std::vector<std::string> out;
  auto s = c.prepare("SELECT account_id FROM device_accounts WHERE session_id = ? ORDER BY position LIMIT 1000");
  s.args(sid);
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::vector<std::string> sessions_holding(Conn& c, const std::string& account_id) {
  std::vector<std::string> out;
  auto s = c.prepare("SELECT session_id FROM device_accounts WHERE account_id = ? LIMIT 100000");
  s.args(account_id);
  while (s.step()) out.push_back(s.text(0));
  return out;
}

// Trust tokens outlive the session unless forget is set. Pending tickets tied to the session go in
// both cases.
void end_session(Conn& c, const std::string& sid, bool forget) {
  if (forget) c.prepare("DELETE FROM trust_tokens WHERE session_id = ?").args(sid).run();
  c.prepare("DELETE FROM signin_tickets WHERE session_id = ?").args(sid).run();
  c.prepare("DELETE FROM device_sessions WHERE id = ?").args(sid).run();
}

bool session_exists(Conn& c, const std::string& sid) {
  auto s = c.prepare("SELECT 1 FROM device_sessions WHERE id = ?");
  s.args(sid);
  return s.step();
}

std::string create_ticket(Conn& c, const Ticket& t) {
  std::string ticket = random_token(32);
  c.prepare("INSERT INTO signin_tickets(ticket_hash, account_id, session_id, platform, device_name, expires_at, "
            "password_ok) VALUES (?,?,?,?,?,?,?)")
      .args(sha256_hex(ticket), t.account_id, t.session_id, t.platform, t.device_name, t.expires_at, t.password_ok)
      .run();
  return ticket;
}

std::optional<Ticket> find_ticket(Conn& c, const std::string& ticket) {
  if (ticket.empty() || ticket.size() > 200) return std::nullopt;
  auto s = c.prepare("SELECT account_id, session_id, platform, device_name, expires_at, failures, password_ok "
                     "FROM signin_tickets WHERE ticket_hash = ?");
  s.args(sha256_hex(ticket));
  if (!s.step()) return std::nullopt;
  return Ticket{s.text(0), s.opt_text(1), s.text(2), s.text(3), s.i64(4), static_cast<int>(s.i64(5)), s.i64(6) != 0};
}

void drop_ticket(Conn& c, const std::string& ticket) {
  c.prepare("DELETE FROM signin_tickets WHERE ticket_hash = ?").args(sha256_hex(ticket)).run();
}

// Counts first, then reads the total back. With a limit of 5, failures one to four return true and
// the fifth drops the ticket and returns false; an unknown ticket also returns false.
bool ticket_failed(Conn& c, const std::string& ticket) {
  auto h = sha256_hex(ticket);
  c.prepare("UPDATE signin_tickets SET failures = failures + 1 WHERE ticket_hash = ?").args(h).run();
  auto s = c.prepare("SELECT failures FROM signin_tickets WHERE ticket_hash = ?");
  s.args(h);
  if (!s.step()) return false;
  if (s.i64(0) >= kTicketMaxFailures) {
    drop_ticket(c, ticket);
    return false;
  }
  return true;
}

// Accepts 40 to 60 characters of the URL-safe base64 alphabet, which covers the 44 that
// create_trust_token makes. Malformed input is turned away before any hash or query.
bool is_trust_token_form(const std::string& t) {
  if (t.size() < 40 || t.size() > 60) return false;
  for (char ch : t)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
          ch == '_'))
      return false;
  return true;
}

std::string create_trust_token(Conn& c, const std::string& account_id,
                               const std::optional<std::string>& sid, int64_t now_ms) {
  std::string token = random_token(33);  // 44 characters of [A-Za-z0-9_-]
  // Clears expired tokens of all accounts, so the table is pruned whenever a new token is made and
  // needs no separate job here.
  c.prepare("DELETE FROM trust_tokens WHERE expires_at <= ?").args(now_ms).run();
  c.prepare("INSERT INTO trust_tokens(token_hash, account_id, session_id, created_at, expires_at) "
            "VALUES (?,?,?,?,?)")
      .args(sha256_hex(token), account_id, sid, now_ms, now_ms + kTrustLifetimeMs)
      .run();
  return token;
}

// The token must belong to this very account; its session is not looked at. Expiry is strict: at
// exactly expires_at the token no longer counts.
bool trust_token_valid(Conn& c, const std::string& account_id, const std::string& token, int64_t now_ms) {
  if (!is_trust_token_form(token)) return false;
  auto s = c.prepare("SELECT expires_at FROM trust_tokens WHERE token_hash = ? AND account_id = ?");
  s.args(sha256_hex(token), account_id);
  return s.step() && s.i64(0) > now_ms;
}

void record_sign_in(Conn& c, const std::string& account_id, const std::string& sid, const std::string& platform,
                    const std::string& device_name, const std::string& ip, int64_t now_ms) {
  c.prepare("INSERT INTO sign_ins(account_id, session_id, platform, device_name, ip, at) VALUES (?,?,?,?,?,?)")
      .args(account_id, sid, platform, device_name, ip, now_ms)
      .run();
  c.prepare(
       "DELETE FROM sign_ins WHERE account_id = ? AND id NOT IN "
       "(SELECT id FROM sign_ins WHERE account_id = ? ORDER BY at DESC, id DESC LIMIT ?)")
      .args(account_id, account_id, static_cast<int64_t>(kMaxSignInRecords))
      .run();
}

std::vector<SignIn> recent_sign_ins(Conn& c, const std::string& account_id, const std::string& current_sid, int limit) {
  std::vector<SignIn> out;
  auto s = c.prepare(
      "SELECT platform, device_name, ip, at, session_id FROM sign_ins WHERE account_id = ? "
      "ORDER BY at DESC, id DESC LIMIT ?");
  s.args(account_id, static_cast<int64_t>(limit));
  bool current_seen = false;
  while (s.step()) {
    SignIn e{s.text(0), s.text(1), s.text(2), s.i64(3), false};
    if (!current_seen && !current_sid.empty() && s.text(4) == current_sid) e.current = current_seen = true;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace ov
