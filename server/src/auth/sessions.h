#pragma once
// Device sessions (bearer tokens), sign-in tickets of the code step and trust tokens.
// Every token is random and kept only as its SHA-256 hash.
#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

struct DeviceSession {
  std::string id, platform, device_name;
  int64_t last_seen = 0;
};

struct NewSession {
  std::string id, token;
};

// A device session ends when it has gone unused this long on the server clock.
constexpr int64_t kSessionIdleLifetimeMs = 90LL * 24 * 3600 * 1000;

// The live session of a token: none when unknown or unused for kSessionIdleLifetimeMs.
std::optional<DeviceSession> session_by_token(Conn& c, const std::string& token, int64_t now_ms);
// Ends the sessions that have gone unused too long; returns their ids.
std::vector<std::string> end_idle_sessions(Conn& c, int64_t now_ms);
NewSession create_session(Conn& c, const std::string& platform, const std::string& device_name,
                          const std::string& ip, int64_t now_ms);
void touch_session(Conn& c, const std::string& sid, const std::string& ip, int64_t now_ms);
void session_add_account(Conn& c, const std::string& sid, const std::string& account_id, int64_t now_ms);
bool session_remove_account(Conn& c, const std::string& sid, const std::string& account_id);
bool session_holds(Conn& c, const std::string& sid, const std::string& account_id);
std::vector<std::string> session_account_ids(Conn& c, const std::string& sid);
std::vector<std::string> sessions_holding(Conn& c, const std::string& account_id);
// Sign-ins of an account (the password or code step that succeeded), kept as the newest
// kMaxSignInRecords per account for the account's own review.
constexpr int kMaxSignInRecords = 50;
struct SignIn {
  std::string platform, name, ip;
  int64_t at = 0;
  bool current = false;  // the newest sign-in of the asking device session
};
void record_sign_in(Conn& c, const std::string& account_id, const std::string& sid, const std::string& platform,
                    const std::string& device_name, const std::string& ip, int64_t now_ms);
std::vector<SignIn> recent_sign_ins(Conn& c, const std::string& account_id, const std::string& current_sid, int limit);
// Ends the session; with forget, the trust tokens issued to it go as well.
void end_session(Conn& c, const std::string& sid, bool forget);
bool session_exists(Conn& c, const std::string& sid);

struct Ticket {
  std::string account_id;
  std::optional<std::string> session_id;
  std::string platform, device_name;
  int64_t expires_at = 0;
  int failures = 0;
  bool password_ok = true;
};
constexpr int64_t kTicketLifetimeMs = 5 * 60 * 1000;
constexpr int kTicketMaxFailures = 5;
std::string create_ticket(Conn& c, const Ticket& t);
std::optional<Ticket> find_ticket(Conn& c, const std::string& ticket);
void drop_ticket(Conn& c, const std::string& ticket);
// Counts a wrong code; returns false when the ticket is used up (and drops it).
bool ticket_failed(Conn& c, const std::string& ticket);

constexpr int64_t kTrustLifetimeMs = 30LL * 24 * 3600 * 1000;
std::string create_trust_token(Conn& c, const std::string& account_id,
                               const std::optional<std::string>& sid, int64_t now_ms);
bool trust_token_valid(Conn& c, const std::string& account_id, const std::string& token, int64_t now_ms);
bool is_trust_token_form(const std::string& token);

}  // namespace ov
