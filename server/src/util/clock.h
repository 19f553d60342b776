#pragma once
// The server's one clock. Every timed job reads it; the admin interface can move it forward.
#include <atomic>
#include <cstdint>

namespace ov {

class Clock {
 public:
  int64_t now_ms() const;
  int64_t offset_ms() const { return offset_.load(); }
  void set_offset_ms(int64_t v) { offset_.store(v); }
  void advance_ms(int64_t d) { offset_.fetch_add(d); }

 private:
  std::atomic<int64_t> offset_{0};
};

Clock& server_clock();

}  // namespace ov
