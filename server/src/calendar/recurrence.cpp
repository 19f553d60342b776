#include "calendar/recurrence.h"

#include "calendar/ical_text.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace ov {

namespace {

bool digits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int num(const std::string& s, size_t at, size_t n) { return std::atoi(s.substr(at, n).c_str()); }

struct Iterator {
  icalrecur_iterator* it;
  explicit Iterator(icalrecur_iterator* i) : it(i) {}
  ~Iterator() {
    if (it) icalrecur_iterator_free(it);
  }
};

// The series start in the zone it repeats in: dates and floating times as they are,
// instants as wall-clock times of the zone.
icaltimetype local_start(const SeriesTimes& s, icaltimezone* zone) {
  if (s.start.is_date || !icaltime_is_utc(s.start)) return s.start;
  return icaltime_convert_to_zone(s.start, zone);
}

int64_t duration_s(const SeriesTimes& s, icaltimezone* zone) {
  return (time_ms(s.end, zone) - time_ms(s.start, zone)) / 1000;
}

// An occurrence from a start in the series' own terms.
Occurrence occurrence_at(const SeriesTimes& s, icaltimetype local, int64_t dur_s, icaltimezone* zone) {
  Occurrence o;
  if (local.is_date) {
    o.start = local;
    o.end = icaltime_add(local, icaldurationtype_from_int(static_cast<int>(dur_s)));
    o.end.is_date = 1;
  } else if (icaltime_is_utc(s.start)) {
    local.zone = zone;
    o.start = icaltime_convert_to_zone(local, icaltimezone_get_utc_timezone());
    o.end = icaltime_add(o.start, icaldurationtype_from_int(static_cast<int>(dur_s)));
  } else {
    o.start = local;
    o.start.zone = nullptr;
    o.end = icaltime_add(o.start, icaldurationtype_from_int(static_cast<int>(dur_s)));
  }
  o.start_ms = time_ms(o.start, zone);
  o.end_ms = time_ms(o.end, zone);
  o.id = occurrence_id(o.start);
  return o;
}

}  // namespace

icaltimezone* zone_named(const std::string& name) {
  static std::once_flag once;
  std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
  if (name.empty() || name.size() > 100) return nullptr;
  if (name == "UTC" || name == "Etc/UTC") return icaltimezone_get_utc_timezone();
  static std::mutex mu;  // libical fills its zone table lazily
  std::lock_guard lk(mu);
  return icaltimezone_get_builtin_timezone(name.c_str());
}

icaltimezone* zone_or_utc(const std::string& name) {
  icaltimezone* z = zone_named(name);
  return z ? z : icaltimezone_get_utc_timezone();
}

std::optional<icaltimetype> parse_api_time(const std::string& s, bool all_day) {
  if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
    return std::nullopt;
  icaltimetype t = icaltime_null_time();
  t.year = num(s, 0, 4);
  t.month = num(s, 5, 2);
  t.day = num(s, 8, 2);
  if (all_day) {
    if (s.size() != 10) return std::nullopt;
    t.is_date = 1;
    if (!icaltime_is_valid_time(t) || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > icaltime_days_in_month(t.month, t.year))
      return std::nullopt;
    return t;
  }
  if (s.size() < 16 || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2))
    return std::nullopt;
  t.hour = num(s, 11, 2);
  t.minute = num(s, 14, 2);
  size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!digits(s, at + 1, 2)) return std::nullopt;
    t.second = num(s, at + 1, 2);
    at += 3;
    if (at < s.size() && s[at] == '.') {
      ++at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    }
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > icaltime_days_in_month(t.month, t.year) || t.hour > 23 ||
      t.minute > 59 || t.second > 60)
    return std::nullopt;
  if (at == s.size()) return t;  // floating
  int offset_s = 0;
  if (s[at] == 'Z' && at + 1 == s.size()) {
  } else if ((s[at] == '+' || s[at] == '-') && s.size() == at + 6 && digits(s, at + 1, 2) && s[at + 3] == ':' &&
             digits(s, at + 4, 2)) {
    offset_s = (num(s, at + 1, 2) * 3600 + num(s, at + 4, 2) * 60) * (s[at] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  t.zone = icaltimezone_get_utc_timezone();
  return icaltime_add(t, icaldurationtype_from_int(-offset_s));
}

std::string api_time_text(icaltimetype t) {
  char b[32];
  if (t.is_date) {
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.year, t.month, t.day);
  } else {
    if (t.zone && !icaltime_is_utc(t)) t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  icaltime_is_utc(t) ? "Z" : "");
  }
  return b;
}

int64_t time_ms(icaltimetype t, icaltimezone* zone) {
  if (!t.is_date && icaltime_is_utc(t)) return static_cast<int64_t>(icaltime_as_timet(t)) * 1000;
  if (!t.is_date && t.zone) return static_cast<int64_t>(icaltime_as_timet_with_zone(t, t.zone)) * 1000;
  icaltimetype local = t;
  local.is_date = 0;  // a date is its local midnight
  return static_cast<int64_t>(icaltime_as_timet_with_zone(local, zone)) * 1000;
}

std::string occurrence_id(icaltimetype t) {
  char b[32];
  if (t.is_date) {
    std::snprintf(b, sizeof b, "%04d%02d%02d", t.year, t.month, t.day);
    return b;
  }
  if (t.zone && !icaltime_is_utc(t)) t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
  std::snprintf(b, sizeof b, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour, t.minute, t.second,
                icaltime_is_utc(t) ? "Z" : "");
  return b;
}

std::optional<icaltimetype> parse_occurrence_id(const std::string& s) {
  if (!(s.size() == 8 || s.size() == 15 || (s.size() == 16 && s[15] == 'Z'))) return std::nullopt;
  if (!digits(s, 0, 8) || (s.size() > 8 && (s[8] != 'T' || !digits(s, 9, 6)))) return std::nullopt;
  icaltimetype t = icaltime_from_string(s.c_str());
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
  return t;
}

bool meets(int64_t start_ms, int64_t end_ms, int64_t from, int64_t to) {
  if (start_ms >= to) return false;
  return end_ms > from || (end_ms == start_ms && start_ms >= from);
}

namespace {

// The occurrences an RDATE list adds to a series, those meeting [from, to) that neither the
// rule gave (`have`) nor EXDATE or `skip` remove. A date-time RDATE of a series that repeats
// in a zone is an instant; it becomes that zone's wall-clock time first.
void add_rdates(const SeriesTimes& s, const std::set<std::string>& skip, std::set<std::string>& have, int64_t from,
                int64_t to, int64_t dur, icaltimezone* zone, std::vector<Occurrence>& out) {
  for (const auto& id : s.rdates) {
    auto t = parse_occurrence_id(id);
    if (!t || t->is_date != s.start.is_date) continue;
    icaltimetype local = *t;
    if (!local.is_date && icaltime_is_utc(s.start)) {
      if (!icaltime_is_utc(local)) continue;
      local = icaltime_convert_to_zone(local, zone);
    }
    Occurrence o = occurrence_at(s, local, dur, zone);
    if (have.count(o.id) || s.exdates.count(o.id) || skip.count(o.id)) continue;
    have.insert(o.id);
    if (meets(o.start_ms, o.end_ms, from, to)) out.push_back(std::move(o));
  }
}

}  // namespace

bool expand_series(const SeriesTimes& s, const std::set<std::string>& skip, int64_t from, int64_t to, long& budget,
                   std::vector<Occurrence>& out) {
  icaltimezone* zone = zone_or_utc(s.tz);
  int64_t dur = duration_s(s, zone);
  std::set<std::string> have;
  if (s.rrule.empty()) {
    Occurrence o = occurrence_at(s, local_start(s, zone), dur, zone);
    if (s.rdates.empty()) {
      o.id.clear();
      if (meets(o.start_ms, o.end_ms, from, to)) out.push_back(std::move(o));
      return true;
    }
    // Dates without a rule: the start is the first occurrence, each RDATE one more.
    have.insert(o.id);
    if (!s.exdates.count(o.id) && !skip.count(o.id) && meets(o.start_ms, o.end_ms, from, to)) out.push_back(std::move(o));
    add_rdates(s, skip, have, from, to, dur, zone, out);
    return true;
  }
  icalrecurrencetype rule = icalrecurrencetype_from_string(s.rrule.c_str());
  if (rule.freq == ICAL_NO_RECURRENCE) return true;
  icaltimetype first = local_start(s, zone);
  icaltimetype dtstart = first;
  if (!dtstart.is_date && icaltime_is_utc(s.start)) dtstart.zone = zone;
  Iterator it(icalrecur_iterator_new(rule, dtstart));
  if (!it.it) return true;
  // Rules without COUNT may start at the window; counted ones must be walked from the start.
  int64_t skip_to = from - dur * 1000 - 86400000;
  if (rule.count == 0 && skip_to > time_ms(s.start, zone)) {
    icaltimetype at = icaltime_from_timet_with_zone(static_cast<time_t>(skip_to / 1000), dtstart.is_date, zone);
    if (!dtstart.is_date && !dtstart.zone) at.zone = nullptr;
    if (!dtstart.is_date && dtstart.zone) at.zone = zone;
    icalrecur_iterator_set_start(it.it, at);
  }
  for (icaltimetype t = icalrecur_iterator_next(it.it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it.it)) {
    if (--budget < 0) return false;
    Occurrence o = occurrence_at(s, t, dur, zone);
    if (o.start_ms >= to) break;
    have.insert(o.id);
    if (s.exdates.count(o.id) || skip.count(o.id)) continue;
    if (meets(o.start_ms, o.end_ms, from, to)) out.push_back(std::move(o));
  }
  add_rdates(s, skip, have, from, to, dur, zone, out);
  return true;
}

namespace {

// The span of the rule alone (or of the start, without a rule).
std::pair<int64_t, std::optional<int64_t>> rule_span(const SeriesTimes& s, icaltimezone* zone) {
  int64_t first = time_ms(s.start, zone);
  int64_t dur_ms = time_ms(s.end, zone) - first;
  if (s.rrule.empty()) return {first, first + dur_ms};
  icalrecurrencetype rule = icalrecurrencetype_from_string(s.rrule.c_str());
  if (rule.freq == ICAL_NO_RECURRENCE) return {first, first + dur_ms};
  if (!icaltime_is_null_time(rule.until)) {
    icaltimetype u = rule.until;
    return {first, time_ms(u, zone) + dur_ms + 86400000};
  }
  if (rule.count <= 0) return {first, std::nullopt};
  std::vector<Occurrence> all;
  long budget = 200000;
  SeriesTimes by_rule = s;
  by_rule.rdates.clear();
  expand_series(by_rule, {}, first, INT64_MAX, budget, all);
  if (budget < 0) return {first, std::nullopt};
  return {first, all.empty() ? first + dur_ms : all.back().end_ms};
}

}  // namespace

std::pair<int64_t, std::optional<int64_t>> series_span(const SeriesTimes& s) {
  icaltimezone* zone = zone_or_utc(s.tz);
  auto span = rule_span(s, zone);
  if (s.rdates.empty()) return span;
  std::vector<Occurrence> added;
  std::set<std::string> none;
  SeriesTimes dates = s;
  dates.exdates.clear();
  add_rdates(dates, {}, none, INT64_MIN / 2, INT64_MAX, duration_s(s, zone), zone, added);
  for (const auto& o : added) {
    span.first = std::min(span.first, o.start_ms);
    if (span.second) span.second = std::max(*span.second, o.end_ms);
  }
  return span;
}

std::optional<std::string> normalised_rrule(const std::string& rrule) {
  if (rrule.empty() || rrule.size() > 1000) return std::nullopt;
  std::string text = rrule;
  if (text.rfind("RRULE:", 0) == 0) text = text.substr(6);
  icalerror_clear_errno();
  icalrecurrencetype rule = icalrecurrencetype_from_string(text.c_str());
  if (rule.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
    icalerror_clear_errno();
    return std::nullopt;
  }
  return take_ical(icalrecurrencetype_as_string_r(&rule));
}

std::string rrule_until_before(const std::string& rrule, icaltimetype occ) {
  icalrecurrencetype rule = icalrecurrencetype_from_string(rrule.c_str());
  rule.count = 0;
  icaltimetype u = occ;
  if (u.is_date) {
    u = icaltime_add(u, icaldurationtype_from_int(-86400));
    u.is_date = 1;
  } else {
    u = icaltime_add(u, icaldurationtype_from_int(-1));
  }
  rule.until = u;
  return take_ical(icalrecurrencetype_as_string_r(&rule));
}

int occurrences_before(const SeriesTimes& s, const std::string& occ, long budget) {
  std::vector<Occurrence> all;
  SeriesTimes whole = s;
  whole.exdates.clear();
  whole.rdates.clear();
  icaltimezone* zone = zone_or_utc(s.tz);
  auto at = parse_occurrence_id(occ);
  if (!at) return 0;
  expand_series(whole, {}, time_ms(s.start, zone), time_ms(*at, zone), budget, all);
  return static_cast<int>(all.size());
}

std::string rrule_with_count(const std::string& rrule, int count) {
  icalrecurrencetype rule = icalrecurrencetype_from_string(rrule.c_str());
  rule.count = count;
  rule.until = icaltime_null_time();
  return take_ical(icalrecurrencetype_as_string_r(&rule));
}

}  // namespace ov
