// Edits of an event: of one occurrence of a series (kept as a changed occurrence), of it and
// the following ones (the series splits in two) or of all; deleting the same three ways.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "calendar/recurrence.h"
#include "calendar/store.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

ApiError event_gone() {
  return ApiError(404, "event_not_found", "Etkinlik bulunamadı.", "The event was not found.");
}

// The fields an occurrence has before an edit: its override, else the series at that time.
json occurrence_fields(Conn& c, const EventRecord& e, const std::string& occ) {
  auto s = c.prepare("SELECT data_json FROM calendar_overrides WHERE event_id = ? AND occurrence = ?");
  s.args(e.id, occ);
  if (s.step()) {
    json d = json::parse(s.text(0), nullptr, false);
    if (d.is_object()) return d;
  }
  auto at = parse_occurrence_id(occ);
  if (!at) throw bad_input("'occurrence' okunamadı.", "'occurrence' could not be read.");
  SeriesTimes st = series_times(e);
  icaltimezone* zone = zone_or_utc(st.tz);
  int64_t dur = time_ms(st.end, zone) - time_ms(st.start, zone);
  icaltimetype end = icaltime_add(*at, icaldurationtype_from_int(static_cast<int>(dur / 1000)));
  if (at->is_date) end.is_date = 1;
  json d = e.data;
  d.erase("rrule");
  d.erase("exdates");
  d.erase("rdates");
  d["start"] = api_time_text(*at);
  d["end"] = api_time_text(end);
  return d;
}

void merge_fields(json& d, const json& fields) {
  for (auto it = fields.begin(); it != fields.end(); ++it) d[it.key()] = it.value();
}

// An occurrence identifier moved by `delta_s` seconds; nullopt when it does not read.
std::optional<std::string> moved_occurrence(const std::string& occ, int64_t delta_s) {
  auto t = parse_occurrence_id(occ);
  if (!t) return std::nullopt;
  icaltimetype m = icaltime_add(*t, icaldurationtype_from_int(static_cast<int>(delta_s)));
  if (t->is_date) m.is_date = 1;
  return occurrence_id(m);
}

// Moves a series start by the change the edited occurrence made to its own start. What names
// its occurrences (added and left-out dates, changed occurrences) moves with it, or it would
// name occurrences the series no longer has.
void shift_series(Conn& c, EventRecord& e, const json& fields, const std::optional<std::string>& occ) {
  if (!fields.contains("start")) return;
  bool all_day = fields.value("allDay", e.data.value("allDay", false));
  auto new_start = parse_api_time(fields["start"].get<std::string>(), all_day);
  auto new_end = parse_api_time(fields.value("end", fields["start"].get<std::string>()), all_day);
  if (!new_start || !new_end) return;
  bool was_all_day = e.data.value("allDay", false);
  auto old_occ = occ ? parse_occurrence_id(*occ) : std::nullopt;
  auto old_start = parse_api_time(e.data.value("start", ""), was_all_day);
  if (!old_occ || !old_start || was_all_day != all_day) {
    e.data["start"] = fields["start"];
    e.data["end"] = fields.value("end", fields["start"]);
    return;
  }
  icaltimezone* zone = zone_or_utc(e.data.value("tz", std::string(kDefaultZone)));
  int64_t delta = time_ms(*new_start, zone) - time_ms(*old_occ, zone);
  int64_t dur = time_ms(*new_end, zone) - time_ms(*new_start, zone);
  icaltimetype s = icaltime_add(*old_start, icaldurationtype_from_int(static_cast<int>(delta / 1000)));
  icaltimetype en = icaltime_add(s, icaldurationtype_from_int(static_cast<int>(dur / 1000)));
  if (all_day) s.is_date = en.is_date = 1;
  e.data["start"] = api_time_text(s);
  e.data["end"] = api_time_text(en);
  if (delta == 0) return;
  for (const char* key : {"rdates", "exdates"}) {
    if (!e.data.contains(key) || !e.data[key].is_array()) continue;
    json moved = json::array();
    for (const auto& x : e.data[key])
      if (auto m = x.is_string() ? moved_occurrence(x.get<std::string>(), delta / 1000) : std::nullopt) moved.push_back(*m);
    e.data[key] = moved;
  }
  auto overrides = load_overrides(c, e.id);
  c.prepare("DELETE FROM calendar_overrides WHERE event_id = ?").args(e.id).run();
  for (const auto& [o, d] : overrides)
    if (auto m = moved_occurrence(o, delta / 1000)) store_override(c, e.id, *m, d);
}

// The part of a date list (exdates, rdates) before the occurrence `occ`, and the rest.
std::pair<json, json> split_dates(const json& d, const char* key, const std::string& occ) {
  json before = json::array(), after = json::array();
  if (d.contains(key) && d[key].is_array())
    for (const auto& x : d[key])
      if (x.is_string()) (x.get<std::string>() < occ ? before : after).push_back(x);
  return {before, after};
}

// Ends a series before `occ`: its changed occurrences, EXDATEs and RDATEs from there go.
void drop_overrides_from(Conn& c, EventRecord& e, const std::string& occ) {
  c.prepare("DELETE FROM calendar_overrides WHERE event_id = ? AND occurrence >= ?").args(e.id, occ).run();
  for (const char* key : {"exdates", "rdates"})
    if (e.data.contains(key) && e.data[key].is_array()) e.data[key] = split_dates(e.data, key, occ).first;
}

bool is_first_occurrence(const EventRecord& e, const std::string& occ) {
  SeriesTimes st = series_times(e);
  return occurrence_id(st.start) >= occ;
}

}  // namespace

void update_event(Conn& c, const std::string& account_id, const std::string& event_id, const json& fields,
                  const std::string& scope, const std::optional<std::string>& occurrence, int64_t now_ms) {
  auto found = load_event(c, account_id, event_id);
  if (!found) throw event_gone();
  EventRecord e = std::move(*found);
  writable_calendar(c, account_id, e.calendar_id);
  if (fields.contains("calendarId")) e.calendar_id = writable_calendar(c, account_id, fields["calendarId"].get<std::string>()).id;
  bool recurring = event_repeats(e.data);
  json plain = fields;
  plain.erase("calendarId");
  std::string sc = recurring && occurrence ? scope : "all";
  if (sc == "following" && is_first_occurrence(e, *occurrence)) sc = "all";

  if (sc == "this") {
    json d = occurrence_fields(c, e, *occurrence);
    plain.erase("rrule");
    merge_fields(d, plain);
    d["tz"] = e.data.value("tz", std::string(kDefaultZone));
    store_override(c, e.id, *occurrence, d);
    e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
    store_event(c, account_id, e, now_ms);
    return;
  }
  if (sc == "following") {
    auto occ = parse_occurrence_id(*occurrence);
    if (!occ) throw bad_input("'occurrence' okunamadı.", "'occurrence' could not be read.");
    SeriesTimes st = series_times(e);
    icalrecurrencetype old_rule = icalrecurrencetype_from_string(st.rrule.c_str());
    EventRecord next;
    next.calendar_id = e.calendar_id;
    next.data = occurrence_fields(c, e, *occurrence);
    if (!st.rrule.empty()) next.data["rrule"] = e.data["rrule"];
    // The dates listed from the split on go with the new series; its start is the first.
    json later = split_dates(e.data, "rdates", *occurrence).second;
    if (!later.empty() && later[0] == *occurrence) later.erase(later.begin());
    next.data["rdates"] = later;
    if (!st.rrule.empty() && old_rule.count > 0) {
      int before = occurrences_before(st, *occurrence, kExpansionBudget);
      next.data["rrule"] = rrule_with_count(st.rrule, std::max(1, old_rule.count - before));
    }
    merge_fields(next.data, plain);
    next.data["tz"] = e.data.value("tz", std::string(kDefaultZone));
    next.data["exdates"] = split_dates(e.data, "exdates", *occurrence).second;
    next.data["sequence"] = 0;
    next.uid = e.uid.substr(0, 400) + "-" + lower_ascii(random_alnum(8));
    drop_overrides_from(c, e, *occurrence);
    if (!st.rrule.empty()) e.data["rrule"] = rrule_until_before(st.rrule, *occ);
    e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
    store_event(c, account_id, e, now_ms);
    if (next.data.contains("rrule") && !next.data["rrule"].is_string()) next.data.erase("rrule");
    store_event(c, account_id, next, now_ms);
    return;
  }
  // all
  bool times_changed = plain.contains("start") || plain.contains("end");
  if (times_changed) shift_series(c, e, plain, recurring ? occurrence : std::nullopt);
  plain.erase("start");
  plain.erase("end");
  // Repeating switched off: the dates of the series go with its rule.
  if (plain.contains("rrule") && !plain["rrule"].is_string()) {
    c.prepare("DELETE FROM calendar_overrides WHERE event_id = ?").args(e.id).run();
    e.data["exdates"] = json::array();
    e.data["rdates"] = json::array();
  }
  merge_fields(e.data, plain);
  if (e.data.contains("rrule") && e.data["rrule"].is_null()) e.data.erase("rrule");
  e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
  store_event(c, account_id, e, now_ms);
}

void delete_event(Conn& c, const std::string& account_id, const std::string& event_id, const std::string& scope,
                  const std::optional<std::string>& occurrence, int64_t now_ms) {
  auto found = load_event(c, account_id, event_id);
  if (!found) throw event_gone();
  EventRecord e = std::move(*found);
  writable_calendar(c, account_id, e.calendar_id);
  bool recurring = event_repeats(e.data);
  std::string sc = recurring && occurrence ? scope : "all";
  if (sc != "all" && !parse_occurrence_id(*occurrence)) throw bad_input("'occurrence' okunamadı.", "'occurrence' could not be read.");
  if (sc == "following" && is_first_occurrence(e, *occurrence)) sc = "all";
  if (sc == "all") {
    c.prepare("DELETE FROM calendar_events WHERE id = ?").args(e.id).run();
    return;
  }
  if (sc == "this") {
    c.prepare("DELETE FROM calendar_overrides WHERE event_id = ? AND occurrence = ?").args(e.id, *occurrence).run();
    json ex = e.data.contains("exdates") && e.data["exdates"].is_array() ? e.data["exdates"] : json::array();
    if (ex.size() < 5000) ex.push_back(*occurrence);
    e.data["exdates"] = ex;
  } else {
    drop_overrides_from(c, e, *occurrence);
    if (e.data.contains("rrule") && e.data["rrule"].is_string())
      e.data["rrule"] = rrule_until_before(e.data["rrule"].get<std::string>(), *parse_occurrence_id(*occurrence));
  }
  e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
  store_event(c, account_id, e, now_ms);
}

}  // namespace ov
