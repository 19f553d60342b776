/*
 * Supplies the current time in milliseconds, shifted by an adjustable atomic offset, and formats
 * instants as mail dates.
 */
#include "util/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>

namespace ov {

int64_t Clock::now_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset_.load();
}

Clock& server_clock() {
  static Clock c;
  return c;
}

std::string rfc5322_date(int64_t ms, int offset_minutes) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Names written by hand: strftime would follow the process locale.
  time_t t = static_cast<time_t>(ms / 1000 + int64_t{offset_minutes} * 60);
  struct tm tmv {};
  gmtime_r(&t, &tmv);
  // The sign is printed separately, so the hour and minute parts must be positive: -210 gives 210,
  // then "-0330".
  int off = std::abs(offset_minutes);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", days[tmv.tm_wday], tmv.tm_mday,
                months[tmv.tm_mon], tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
  return buf;
}

}  // namespace ov
