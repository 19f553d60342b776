#pragma once
// Failed sign-in attempts counted per address and per client, over a sliding window of the
// server clock.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ov {

class RateLimiter {
 public:
  RateLimiter(int per_address, int per_client, int64_t window_ms)
      : per_address_(per_address), per_client_(per_client), window_ms_(window_ms) {}

  // Milliseconds to wait before another attempt is allowed; 0 when allowed now.
  int64_t blocked_for(const std::string& address, const std::string& client, int64_t now_ms);
  void failed(const std::string& address, const std::string& client, int64_t now_ms);
  void succeeded(const std::string& address);

 private:
  int64_t wait_of(std::deque<int64_t>& q, int limit, int64_t now_ms);
  int per_address_, per_client_;
  int64_t window_ms_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<int64_t>> by_address_, by_client_;
};

}  // namespace ov
