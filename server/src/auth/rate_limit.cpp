#include "auth/rate_limit.h"

#include <algorithm>

namespace ov {

namespace {
// Past this many counters the empty ones are dropped, so a spray of made-up addresses cannot
// grow the map without bound.
constexpr size_t kMaxCounters = 100000;
}  // namespace

int64_t RateLimiter::wait_locked(const Counter& c, int64_t now_ms) {
  auto it = counts_.find(c.key);
  if (it == counts_.end()) return 0;
  auto& q = it->second;
  while (!q.empty() && q.front() <= now_ms - window_ms_) q.pop_front();
  if (static_cast<int>(q.size()) < c.limit) return 0;
  // The attempt that must leave the window before one more fits.
  return q[q.size() - static_cast<size_t>(c.limit)] + window_ms_ - now_ms;
}

int64_t RateLimiter::take(std::initializer_list<Counter> counters, int64_t now_ms) {
  std::lock_guard lk(mu_);
  int64_t w = 0;
  for (auto& c : counters) w = std::max(w, wait_locked(c, now_ms));
  if (w > 0) return w;
  if (counts_.size() > kMaxCounters) {
    for (auto it = counts_.begin(); it != counts_.end();) {
      auto& q = it->second;
      while (!q.empty() && q.front() <= now_ms - window_ms_) q.pop_front();
      it = q.empty() ? counts_.erase(it) : std::next(it);
    }
  }
  for (auto& c : counters) counts_[c.key].push_back(now_ms);
  return 0;
}

int64_t RateLimiter::wait(const Counter& counter, int64_t now_ms) {
  std::lock_guard lk(mu_);
  return wait_locked(counter, now_ms);
}

void RateLimiter::give_back(std::initializer_list<std::string> keys, int64_t at_ms) {
  std::lock_guard lk(mu_);
  for (auto& k : keys) {
    auto it = counts_.find(k);
    if (it == counts_.end()) continue;
    auto& q = it->second;
    auto hit = std::find(q.rbegin(), q.rend(), at_ms);
    if (hit != q.rend()) q.erase(std::next(hit).base());
  }
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lk(mu_);
  counts_.erase(key);
}

}  // namespace ov
