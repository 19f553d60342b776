#pragma once
// A value behind its own mutex. The lock is held only for the copy, test or
// change of the value itself; nothing else may run while it is held.
#include <mutex>
#include <utility>

namespace orvane {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(T v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
  }
  // Runs fn(value&) under the lock. fn must be short and must not take another lock.
  template <typename F>
  auto with(F&& fn) -> decltype(fn(std::declval<T&>())) {
    std::lock_guard lock(mu_);
    return fn(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace orvane
