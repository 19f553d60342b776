#pragma once
// The server's one clock. Every timed job reads it; the admin interface can move it forward.
#include <atomic>
#include <cstdint>
#include <string>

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

// A message date ("Tue, 01 Dec 2026 09:30:00 +0300") for the instant `ms`,
// written in the zone `offset_minutes` east of UTC.
std::string rfc5322_date(int64_t ms, int offset_minutes = 0);

// Turkey keeps +03:00 all year; the demo's mail is dated there.
constexpr int kTurkeyOffsetMinutes = 180;

}  // namespace ov
