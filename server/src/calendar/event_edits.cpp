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

// A list of occurrence identifiers (exdates, rdates) moved by `delta_s` seconds.
json moved_dates(const json& list, int64_t delta_s) {
  json moved = json::array();
  for (const auto& x : list)
    if (auto m = x.is_string() ? moved_occurrence(x.get<std::string>(), delta_s) : std::nullopt) moved.push_back(*m);
  return moved;
}

// Moves a series start by the change the edited occurrence made to its own start; returns how
// far, in seconds. The added and left-out dates move with it, or they would name occurrences
// the series no longer has (its changed occurrences are moved by the caller).
int64_t shift_series(EventRecord& e, const json& fields, const std::optional<std::string>& occ) {
  if (!fields.contains("start")) return 0;
  bool all_day = fields.value("allDay", e.data.value("allDay", false));
  auto new_start = parse_api_time(fields["start"].get<std::string>(), all_day);
  auto new_end = parse_api_time(fields.value("end", fields["start"].get<std::string>()), all_day);
  if (!new_start || !new_end) return 0;
  bool was_all_day = e.data.value("allDay", false);
  auto old_occ = occ ? parse_occurrence_id(*occ) : std::nullopt;
  auto old_start = parse_api_time(e.data.value("start", ""), was_all_day);
  if (!old_occ || !old_start || was_all_day != all_day) {
    e.data["start"] = fields["start"];
    e.data["end"] = fields.value("end", fields["start"]);
    return 0;
  }
  icaltimezone* zone = zone_or_utc(e.data.value("tz", std::string(kDefaultZone)));
  int64_t delta = time_ms(*new_start, zone) - time_ms(*old_occ, zone);
  int64_t dur = time_ms(*new_end, zone) - time_ms(*new_start, zone);
  icaltimetype s = icaltime_add(*old_start, icaldurationtype_from_int(static_cast<int>(delta / 1000)));
  icaltimetype en = icaltime_add(s, icaldurationtype_from_int(static_cast<int>(dur / 1000)));
  if (all_day) s.is_date = en.is_date = 1;
  e.data["start"] = api_time_text(s);
  e.data["end"] = api_time_text(en);
  if (delta != 0)
    for (const char* key : {"rdates", "exdates"})
      if (e.data.contains(key) && e.data[key].is_array()) e.data[key] = moved_dates(e.data[key], delta / 1000);
  return delta / 1000;
}

// The part of a date list (exdates, rdates) before the occurrence `occ`, and the rest.
std::pair<json, json> split_dates(const json& d, const char* key, const std::string& occ) {
  json before = json::array(), after = json::array();
  if (d.contains(key) && d[key].is_array())
    for (const auto& x : d[key])
      if (x.is_string()) (x.get<std::string>() < occ ? before : after).push_back(x);
  return {before, after};
}

// Ends a series before `occ`: its rule stops there and its changed occurrences, EXDATEs and
// RDATEs from there go. When `occ` is the start itself (dates added before it remain), the
// earliest remaining date becomes the start, with its changes when it had some.
void end_series_before(Conn& c, EventRecord& e, const std::string& occ) {
  c.prepare("DELETE FROM calendar_overrides WHERE event_id = ? AND occurrence >= ?").args(e.id, occ).run();
  for (const char* key : {"exdates", "rdates"})
    if (e.data.contains(key) && e.data[key].is_array()) e.data[key] = split_dates(e.data, key, occ).first;
  SeriesTimes st = series_times(e);
  auto at = parse_occurrence_id(occ);
  if (!at) return;
  if (!st.rrule.empty()) e.data["rrule"] = rrule_until_before(st.rrule, *at);
  if (occurrence_id(st.start) < occ) return;
  std::optional<std::string> first;
  for (const auto& r : st.rdates)
    if (!st.exdates.count(r)) {
      first = r;
      break;
    }
  if (!first) return;  // is_first_occurrence sent this edit to the whole series
  json d = occurrence_fields(c, e, *first);
  c.prepare("DELETE FROM calendar_overrides WHERE event_id = ? AND occurrence = ?").args(e.id, *first).run();
  json rest = json::array();
  for (const auto& r : e.data["rdates"])
    if (r != *first) rest.push_back(r);
  merge_fields(e.data, d);
  e.data.erase("rrule");
  e.data["rdates"] = rest;
}

// Whether no occurrence of the series comes before `occ`: neither its start nor an added
// date (an RDATE may lie before the start).
bool is_first_occurrence(const EventRecord& e, const std::string& occ) {
  SeriesTimes st = series_times(e);
  if (occurrence_id(st.start) < occ) return false;
  for (const auto& r : st.rdates)
    if (r < occ && !st.exdates.count(r)) return false;
  return true;
}

std::optional<int64_t> ms_of(const json& d, const char* key, bool all_day, icaltimezone* zone) {
  if (!d.contains(key) || !d[key].is_string()) return std::nullopt;
  auto t = parse_api_time(d[key].get<std::string>(), all_day);
  if (!t) return std::nullopt;
  return time_ms(*t, zone);
}

// The changed occurrences of `old` after `occ` ("" for all of them), as the series `next`
// (the same one after an edit of all, or the one split off at `occ`) takes them: under their identifiers moved by `delta_s` (how far the edit moved the series), with
// each edited field that the occurrence still shared with the old series taking the edit's
// value, and an occurrence still at its own time moving with the series and taking its new
// length unless it had a length of its own.
std::vector<std::pair<std::string, json>> carried_overrides(Conn& c, const EventRecord& old, const std::string& occ,
                                                            const json& edit, const json& next, int64_t delta_s) {
  SeriesTimes st = series_times(old);
  icaltimezone* zone = zone_or_utc(st.tz);
  int64_t old_len = time_ms(st.end, zone) - time_ms(st.start, zone);
  bool next_all_day = next.value("allDay", false);
  auto next_start = ms_of(next, "start", next_all_day, zone), next_end = ms_of(next, "end", next_all_day, zone);
  int64_t new_len = next_start && next_end ? *next_end - *next_start : old_len;
  std::vector<std::pair<std::string, json>> out;
  for (auto [o, d] : load_overrides(c, old.id)) {
    if (o <= occ) continue;
    for (auto it = edit.begin(); it != edit.end(); ++it) {
      const std::string& k = it.key();
      if (k == "start" || k == "end" || k == "rrule" || k == "allDay" || k == "tz") continue;
      json was = old.data.contains(k) ? old.data[k] : json();
      if ((d.contains(k) ? d[k] : json()) == was) d[k] = it.value();
    }
    bool all_day = d.value("allDay", false);
    auto at = parse_occurrence_id(o);
    auto s = ms_of(d, "start", all_day, zone), e = ms_of(d, "end", all_day, zone);
    if (delta_s != 0 && at && s && e && all_day == next_all_day && *s == time_ms(*at, zone)) {
      icaltimetype ns = icaltime_add(*at, icaldurationtype_from_int(static_cast<int>(delta_s)));
      int64_t len = *e - *s == old_len ? new_len : *e - *s;
      icaltimetype ne = icaltime_add(ns, icaldurationtype_from_int(static_cast<int>(len / 1000)));
      if (all_day) ns.is_date = ne.is_date = 1;
      d["start"] = api_time_text(ns);
      d["end"] = api_time_text(ne);
    }
    d["tz"] = next.value("tz", st.tz);
    out.emplace_back(moved_occurrence(o, delta_s).value_or(o), std::move(d));
  }
  return out;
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
    // How far the edit moved the series: what names its later occurrences moves as far.
    int64_t delta_s = 0;
    bool all_day = next.data.value("allDay", false);
    icaltimezone* zone = zone_or_utc(st.tz);
    if (all_day == e.data.value("allDay", false))
      if (auto s = ms_of(next.data, "start", all_day, zone)) delta_s = (*s - time_ms(*occ, zone)) / 1000;
    if (delta_s != 0)
      for (const char* key : {"rdates", "exdates"}) next.data[key] = moved_dates(next.data[key], delta_s);
    // A new series that no longer repeats has no later occurrences to keep changes of.
    std::vector<std::pair<std::string, json>> carried;
    if (event_repeats(next.data)) carried = carried_overrides(c, e, *occurrence, plain, next.data, delta_s);
    end_series_before(c, e, *occurrence);
    e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
    store_event(c, account_id, e, now_ms);
    if (next.data.contains("rrule") && !next.data["rrule"].is_string()) next.data.erase("rrule");
    store_event(c, account_id, next, now_ms);
    for (const auto& [o, d] : carried) store_override(c, next.id, o, d);
    return;
  }
  // all
  EventRecord before = e;
  // The times of the occurrence edited, sent back unchanged, are no change: a changed
  // occurrence at a time of its own does not move the series to it.
  if (recurring && occurrence && plain.contains("start")) {
    json cur = occurrence_fields(c, e, *occurrence);
    bool all_day = plain.value("allDay", cur.value("allDay", false));
    icaltimezone* zone = zone_or_utc(e.data.value("tz", std::string(kDefaultZone)));
    if (all_day == cur.value("allDay", false) && ms_of(plain, "start", all_day, zone) == ms_of(cur, "start", all_day, zone) &&
        ms_of(plain, plain.contains("end") ? "end" : "start", all_day, zone) == ms_of(cur, "end", all_day, zone)) {
      plain.erase("start");
      plain.erase("end");
    }
  }
  bool times_changed = plain.contains("start") || plain.contains("end");
  int64_t delta_s = times_changed ? shift_series(e, plain, recurring ? occurrence : std::nullopt) : 0;
  plain.erase("start");
  plain.erase("end");
  bool repeat_off = plain.contains("rrule") && !plain["rrule"].is_string();
  // Repeating switched off: the dates of the series go with its rule.
  if (repeat_off) {
    c.prepare("DELETE FROM calendar_overrides WHERE event_id = ?").args(e.id).run();
    e.data["exdates"] = json::array();
    e.data["rdates"] = json::array();
  }
  merge_fields(e.data, plain);
  if (e.data.contains("rrule") && e.data["rrule"].is_null()) e.data.erase("rrule");
  if (recurring && !repeat_off) {
    auto carried = carried_overrides(c, before, "", plain, e.data, delta_s);
    c.prepare("DELETE FROM calendar_overrides WHERE event_id = ?").args(e.id).run();
    for (const auto& [o, d] : carried) store_override(c, e.id, o, d);
  }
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
    end_series_before(c, e, *occurrence);
  }
  e.data["sequence"] = e.data.value("sequence", static_cast<int64_t>(0)) + 1;
  store_event(c, account_id, e, now_ms);
}

}  // namespace ov
