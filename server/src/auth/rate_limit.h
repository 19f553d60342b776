#pragma once
// Sign-in attempts counted over a sliding window of the server clock, per named counter
// (an address, a client, a trusted device, ...). An attempt is counted before the password is
// checked, in one step with the check against the limit, so that parallel attempts cannot all
// pass the limit before the first of them is counted; a right answer gives its count back.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ov {

struct Counter {
  std::string key;
  int limit;
};

class RateLimiter {
 public:
  explicit RateLimiter(int64_t window_ms) : window_ms_(window_ms) {}

  // Counts one attempt at now_ms in every counter when each of them has room, else none.
  // Answers 0 when counted, else the milliseconds until every counter has room again.
  int64_t take(std::initializer_list<Counter> counters, int64_t now_ms);
  // The wait take() would answer, counting nothing.
  int64_t wait(const Counter& counter, int64_t now_ms);
  // Takes back an attempt counted at at_ms that turned out right.
  void give_back(std::initializer_list<std::string> keys, int64_t at_ms);
  void clear(const std::string& key);

 private:
  int64_t wait_locked(const Counter& c, int64_t now_ms);
  int64_t window_ms_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<int64_t>> counts_;
};

// The sign-in limits within kSignInWindowMs: attempts whose password or code was wrong, per
// address (or per trusted device, or per device session re-authenticating) and per client.
constexpr int64_t kSignInWindowMs = 15 * 60 * 1000;
constexpr int kAttemptsPerAddress = 5;
constexpr int kAttemptsPerClient = 30;

inline Counter address_counter(const std::string& email) { return {"address:" + email, kAttemptsPerAddress}; }
inline Counter client_counter(const std::string& ip) { return {"client:" + ip, kAttemptsPerClient}; }
// A device holding a valid trust token for the account (named by the token's hash).
inline Counter trusted_counter(const std::string& token_hash) { return {"trusted:" + token_hash, kAttemptsPerAddress}; }
// A device session that already holds the account.
inline Counter session_counter(const std::string& sid) { return {"session:" + sid, kAttemptsPerAddress}; }
// Two-step codes of an account, after a right password.
inline Counter code_counter(const std::string& account_id) { return {"code:" + account_id, kAttemptsPerAddress}; }

}  // namespace ov
