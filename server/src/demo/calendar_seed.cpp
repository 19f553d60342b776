#include "demo/calendar_seed.h"

#include <nlohmann/json.hpp>

#include "calendar/recurrence.h"
#include "calendar/store.h"

namespace ov {

namespace {

constexpr int64_t kDay = 86400000;

// The first day at or after `day` falling on `weekday` (0 Sunday).
int64_t next_weekday(int64_t day, int weekday) {
  int wd = static_cast<int>(((day / kDay) + 4) % 7);  // 1970-01-01 was a Thursday
  return day + ((weekday - wd + 7) % 7) * kDay;
}

std::string date_of(int64_t ms) { return api_time_text(icaltime_from_timet_with_zone(ms / 1000, 1, nullptr)); }
// An Istanbul wall-clock time (+03:00 all year) of the day, as an instant.
std::string at(int64_t day, int hour, int minute) {
  return api_time_text(icaltime_from_timet_with_zone((day + (hour - 3) * 3600000LL + minute * 60000LL) / 1000, 0,
                                                     icaltimezone_get_utc_timezone()));
}

}  // namespace

void seed_demo_calendar(Conn& c, const std::string& account_id, int64_t day) {
  using json = nlohmann::json;
  std::string own = ensure_calendars(c, account_id, day);
  std::string family = create_calendar(c, account_id, "Aile", calendar_colors()[7], std::nullopt, day + 1).id;
  int64_t tuesday = next_weekday(day, 2), thursday = next_weekday(day, 4), friday = next_weekday(day, 5);
  struct Seed {
    std::string cal;
    json data;
  } seeds[] = {
      {own, {{"title", "Ekip toplantısı"}, {"start", at(tuesday, 10, 0)}, {"end", at(tuesday, 11, 0)},
             {"rrule", "FREQ=WEEKLY;BYDAY=TU"}, {"location", "Toplantı odası 2"}, {"reminders", {15}},
             {"attendees", {{{"email", "ekin@orvane.test"}, {"name", "Ekin"}, {"status", "ACCEPTED"}},
                            {{"email", "kaan@orvane.test"}, {"name", "Kaan"}, {"status", "NEEDS-ACTION"}}}}}},
      {own, {{"title", "Atlas projesi teslimi"}, {"allDay", true}, {"start", date_of(friday)}, {"end", date_of(friday + kDay)},
             {"reminders", {900}}}},
      {own, {{"title", "Müşteri görüşmesi"}, {"start", at(thursday, 14, 30)}, {"end", at(thursday, 15, 15)},
             {"url", "https://meet.orvane.example/atlas"}, {"reminders", {10}}}},
      {family, {{"title", "Annemin doğum günü"}, {"allDay", true}, {"start", date_of(thursday + 7 * kDay)},
                {"end", date_of(thursday + 8 * kDay)}, {"rrule", "FREQ=YEARLY"}, {"reminders", {-540}}}},
  };
  for (auto& s : seeds) {
    EventRecord e;
    e.calendar_id = s.cal;
    e.data = s.data;
    e.data["tz"] = kDefaultZone;
    e.data["status"] = "confirmed";
    e.data["myStatus"] = "accepted";
    if (!e.data.contains("allDay")) e.data["allDay"] = false;
    store_event(c, account_id, e, day);
  }
}

}  // namespace ov
