// orvane-calendar-bench: the month view of a calendar holding 10 000 events, in process: the
// occurrences of the 42 days the month view asks for, expanded by the store (recurrences
// with libical, changed occurrences, the JSON the answer carries), p50/p99 over N runs.
//   orvane-calendar-bench [-n N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/ics.h"
#include "calendar/store.h"
#include "temp_store.h"

using Clock = std::chrono::steady_clock;

namespace {

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string stamp(int64_t ms) {
  time_t t = static_cast<time_t>(ms / 1000);
  char b[32];
  std::strftime(b, sizeof b, "%Y%m%dT%H%M%SZ", std::gmtime(&t));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 50;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-n") runs = std::max(1, std::atoi(argv[i + 1]));
  ovb::TempStore store("orvane-calbench-");
  ov::Db db(store.db_path.string());
  const int64_t day = 86400000, month_start = 1772323200000;  // 2026-03-01T00:00:00Z
  const int64_t year_start = month_start - 180 * day;
  const int total = 10000, series = 300;
  std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//TR\r\n";
  for (int i = 0; i < total; ++i) {
    int64_t start = year_start + (i % 365) * day + (7 + i % 11) * 3600000LL;
    std::string rule = i < series ? (i % 3 ? "RRULE:FREQ=WEEKLY\r\n" : "RRULE:FREQ=DAILY;COUNT=200\r\n") : "";
    ics += "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(i) + "@test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;TZID=Europe/Istanbul:" +
           stamp(start + 3 * 3600000).substr(0, 15) + "\r\nDURATION:PT1H\r\n" + rule + "SUMMARY:Etkinlik " +
           std::to_string(i) + "\r\nEND:VEVENT\r\n";
  }
  ics += "END:VCALENDAR\r\n";
  auto t0 = Clock::now();
  db.write([&](ov::Conn& c) {
    std::string cal = ov::ensure_calendars(c, store.account.id, 0);
    ov::import_ics(c, store.account.id, cal, ics, "", true, store.account.email, 0);
  });
  double import_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  // The month view of March 2026: 42 days from Monday 23 February, Istanbul midnights.
  int64_t from = month_start - 6 * day - 3 * 3600000LL, to = from + 42 * day;
  std::vector<double> times;
  size_t count = 0;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    std::string body = db.read([&](ov::Conn& c) {
      auto list = ov::list_occurrences(c, store.account.id, from, to);
      count = list.items.size();
      return nlohmann::json{{"items", std::move(list.items)}, {"truncated", list.truncated}}.dump();
    });
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::printf("calendar events: %d (%d series)\n", total, series);
  std::printf("import of the events: %.0f ms\n", import_ms);
  std::printf("month occurrences: %zu\n", count);
  std::printf("month expansion p50: %.1f ms\n", pct(times, 0.5));
  std::printf("month expansion p99: %.1f ms\n", pct(times, 0.99));
  return 0;
}
