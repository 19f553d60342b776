#include "util/clock.h"

#include <chrono>

namespace ov {

int64_t Clock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset_.load();
}

Clock& server_clock() {
  static Clock c;
  return c;
}

}  // namespace ov
