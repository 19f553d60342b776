/*
 * Keeps the times of failed attempts in one queue per address and one per client, and turns them
 * into a waiting time. One mutex guards both maps.
 */
#include "auth/rate_limit.h"

namespace ov {

// Call with mu_ held. With limit 3, a 60000 ms window and failures at 0, 10000 and 20000, a call
// at 30000 returns 0 + 60000 - 30000 = 30000.
int64_t RateLimiter::wait_of(std::deque<int64_t>& q, int limit, int64_t now_ms) {
  while (!q.empty() && q.front() <= now_ms - window_ms_) q.pop_front();
  if (static_cast<int>(q.size()) < limit) return 0;
  return q.front() + window_ms_ - now_ms;
}

int64_t RateLimiter::blocked_for(const std::string& address, const std::string& client, int64_t now_ms) {
  std::lock_guard lk(mu_);
  int64_t w = 0;
  if (!address.empty()) w = std::max(w, wait_of(by_address_[address], per_address_, now_ms));
  w = std::max(w, wait_of(by_client_[client], per_client_, now_ms));
  return w;
}

void RateLimiter::failed(const std::string& address, const std::string& client, int64_t now_ms) {
  std::lock_guard lk(mu_);
  if (!address.empty()) by_address_[address].push_back(now_ms);
  by_client_[client].push_back(now_ms);
  // Keep the maps from growing without bound under a spray of made-up addresses.
  if (by_address_.size() > 100000) by_address_.clear();
  if (by_client_.size() > 10000) by_client_.clear();
}

void RateLimiter::succeeded(const std::string& address) {
  std::lock_guard lk(mu_);
  by_address_.erase(address);
}

}  // namespace ov
