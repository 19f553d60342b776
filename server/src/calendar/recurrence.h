#pragma once
// Event times and the expansion of a series into occurrences with libical: the times the API
// carries ("YYYY-MM-DD" all day, ISO instants, floating local times), occurrence identifiers
// (RECURRENCE-ID values) and the occurrences of a series that meet a window.
#include <libical/ical.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

constexpr const char* kDefaultZone = "Europe/Istanbul";

// The zone of this name (tzdata), or nullptr.
icaltimezone* zone_named(const std::string& name);
// The zone of this name, else UTC.
icaltimezone* zone_or_utc(const std::string& name);

// "YYYY-MM-DD" (all_day) or an ISO date-time: with Z or an offset it is an instant (returned
// in UTC), without one a floating local time. nullopt when it does not read.
std::optional<icaltimetype> parse_api_time(const std::string& s, bool all_day);
// The API text of a time: a date, a UTC instant with Z, or a floating time without.
std::string api_time_text(icaltimetype t);
// Epoch ms; dates and floating times are read in `zone`.
int64_t time_ms(icaltimetype t, icaltimezone* zone);
// The occurrence identifier of an original start: YYYYMMDD, YYYYMMDDTHHMMSSZ or, floating,
// YYYYMMDDTHHMMSS.
std::string occurrence_id(icaltimetype t);
std::optional<icaltimetype> parse_occurrence_id(const std::string& s);

// A series as expansion needs it. start/end are as stored (UTC instants, dates or floating).
struct SeriesTimes {
  icaltimetype start, end;
  std::string tz;      // the zone its wall-clock times repeat in
  std::string rrule;   // empty: no rule (a single event, unless it has RDATEs)
  std::set<std::string> exdates;
  std::set<std::string> rdates;  // occurrence identifiers added to the rule's (RDATE)
  // Whether the series repeats: by a rule or by dates of its own.
  bool repeats() const { return !rrule.empty() || !rdates.empty(); }
};

struct Occurrence {
  std::string id;  // occurrence identifier ("" for a single event)
  icaltimetype start, end;
  int64_t start_ms = 0, end_ms = 0;
};

// Whether [start, end) meets [from, to): it starts before the window ends and ends after it
// starts, or is zero-length at or after its start.
bool meets(int64_t start_ms, int64_t end_ms, int64_t from, int64_t to);

// Appends the occurrences meeting [from, to) (the rule's, the start's when there is no rule,
// and the RDATEs), skipping EXDATEs and the identifiers in
// `skip` (changed occurrences, listed on their own). Every step of libical's iterator costs
// one of `budget`; returns false when it ran out.
bool expand_series(const SeriesTimes& s, const std::set<std::string>& skip, int64_t from, int64_t to, long& budget,
                   std::vector<Occurrence>& out);

// The first start and the last end of a series in ms (last: nullopt when it never ends).
std::pair<int64_t, std::optional<int64_t>> series_span(const SeriesTimes& s);

// nullopt when the text is no RRULE libical reads; else the rule as libical writes it.
std::optional<std::string> normalised_rrule(const std::string& rrule);
// The rule ending before the occurrence `occ` (UNTIL one second, or for dates one day,
// earlier; COUNT dropped).
std::string rrule_until_before(const std::string& rrule, icaltimetype occ);
// How many occurrences the series has before `occ` (bounded by budget).
int occurrences_before(const SeriesTimes& s, const std::string& occ, long budget);
// The rule with COUNT replaced.
std::string rrule_with_count(const std::string& rrule, int count);

}  // namespace ov
