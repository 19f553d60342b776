#include "calendar/store.h"

#include <algorithm>
#include <map>

#include "calendar/recurrence.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

// All-day and floating times are placed in the event's zone; a window is widened by this
// much so an event of any zone is considered.
constexpr int64_t kZoneSlackMs = 15 * 3600000LL;

std::string new_id(const char* prefix) { return prefix + lower_ascii(random_alnum(15)); }

ApiError calendar_gone() {
  return ApiError(404, "calendar_not_found", "Takvim bulunamadı.", "The calendar was not found.");
}

ApiError event_gone() {
  return ApiError(404, "event_not_found", "Etkinlik bulunamadı.", "The event was not found.");
}

CalendarRow row_of(Stmt& s) {
  CalendarRow r;
  r.id = s.text(0);
  r.name = s.text(1);
  r.color = s.text(2);
  r.visible = s.i64(3) != 0;
  r.is_default = s.i64(4) != 0;
  r.url = s.is_null(5) ? "" : s.text(5);
  if (!s.is_null(6)) r.fetched_at = s.i64(6);
  r.error = s.is_null(7) ? "" : s.text(7);
  return r;
}

std::string host_of(const std::string& url) {
  size_t at = url.find("://");
  std::string rest = at == std::string::npos ? url : url.substr(at + 3);
  size_t end = rest.find_first_of("/?#");
  rest = rest.substr(0, end);
  if (size_t cred = rest.rfind('@'); cred != std::string::npos) rest = rest.substr(cred + 1);
  return rest;
}

SeriesTimes times_of(const EventRecord& e) {
  const json& d = e.data;
  bool all_day = d.value("allDay", false);
  SeriesTimes s;
  s.start = parse_api_time(d.value("start", ""), all_day).value_or(icaltime_null_time());
  s.end = parse_api_time(d.value("end", ""), all_day).value_or(s.start);
  s.tz = d.value("tz", std::string(kDefaultZone));
  if (d.contains("rrule") && d["rrule"].is_string()) s.rrule = d["rrule"].get<std::string>();
  for (auto [key, into] : {std::pair{"exdates", &s.exdates}, std::pair{"rdates", &s.rdates}})
    if (d.contains(key) && d[key].is_array())
      for (const auto& x : d[key])
        if (x.is_string()) into->insert(x.get<std::string>());
  return s;
}


// The fields kept in columns of their own; invitations write them directly.
void put_columns(json& d, Stmt& s, int first) {
  d["title"] = s.text(first);
  d["start"] = s.text(first + 1);
  d["end"] = s.is_null(first + 2) ? s.text(first + 1) : s.text(first + 2);
  d["allDay"] = s.i64(first + 3) != 0;
  d["location"] = s.text(first + 4);
  d["description"] = s.text(first + 5);
  d["status"] = s.text(first + 6);
  d["myStatus"] = s.text(first + 7);
  json org = json::parse(s.text(first + 8), nullptr, false);
  d["organizer"] = org.is_object() ? org : json::object();
  d["rrule"] = s.is_null(first + 9) ? json(nullptr) : json(s.text(first + 9));
  d["sequence"] = s.i64(first + 10);
}

#define EVENT_COLUMNS \
  "id, calendar_id, uid, data_json, title, start_at, end_at, all_day, location, description, status, my_status, " \
  "organizer_json, rrule, sequence"

EventRecord record_of(Stmt& s) {
  EventRecord e;
  e.id = s.text(0);
  e.calendar_id = s.text(1);
  e.uid = s.text(2);
  e.data = json::parse(s.text(3), nullptr, false);
  if (!e.data.is_object()) e.data = json::object();
  put_columns(e.data, s, 4);
  return e;
}

json str_or_null(const json& d, const char* k) {
  auto it = d.find(k);
  return it != d.end() && it->is_string() && !it->get<std::string>().empty() ? *it : json(nullptr);
}

// One occurrence as the calendar screen reads it.
json item_json(const EventRecord& e, const json& d, const std::string& occ, bool exception, const Occurrence* o) {
  bool recurring = event_repeats(e.data);
  json item = {{"key", recurring ? e.id + ":" + occ : e.id},
               {"id", e.id},
               {"seriesId", recurring ? json(e.id) : json(nullptr)},
               {"occurrence", recurring ? json(occ) : json(nullptr)},
               {"calendarId", e.calendar_id},
               {"title", d.value("title", "")},
               {"location", d.value("location", "")},
               {"url", d.value("url", "")},
               {"description", d.value("description", "")},
               {"allDay", d.value("allDay", false)},
               {"start", o ? api_time_text(o->start) : d.value("start", "")},
               {"end", o ? api_time_text(o->end) : d.value("end", "")},
               {"tz", e.data.value("tz", std::string(kDefaultZone))},
               {"rrule", e.data.contains("rrule") && e.data["rrule"].is_string() ? e.data["rrule"] : json(nullptr)},
               {"recurring", recurring},
               {"exception", exception},
               {"status", d.value("status", "confirmed")},
               {"myStatus", d.value("myStatus", "accepted")},
               {"organizer", d.contains("organizer") && d["organizer"].is_object() && !d["organizer"].empty()
                                 ? d["organizer"]
                                 : json(nullptr)},
               {"attendees", d.contains("attendees") && d["attendees"].is_array() ? d["attendees"] : json::array()},
               {"reminders", d.contains("reminders") && d["reminders"].is_array() ? d["reminders"] : json::array()},
               {"color", str_or_null(d, "color")},
               {"busy", d.value("busy", true)}};
  return item;
}

int64_t start_ms_of(const json& d, const std::string& tz) {
  bool all_day = d.value("allDay", false);
  auto t = parse_api_time(d.value("start", ""), all_day);
  return t ? time_ms(*t, zone_or_utc(tz)) : 0;
}

int64_t end_ms_of(const json& d, const std::string& tz) {
  bool all_day = d.value("allDay", false);
  auto t = parse_api_time(d.value("end", ""), all_day);
  return t ? time_ms(*t, zone_or_utc(tz)) : start_ms_of(d, tz);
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
  SeriesTimes st = times_of(e);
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
  SeriesTimes st = times_of(e);
  return occurrence_id(st.start) >= occ;
}

}  // namespace

bool event_repeats(const json& d) {
  return (d.contains("rrule") && d["rrule"].is_string()) || (d.contains("rdates") && d["rdates"].is_array() && !d["rdates"].empty());
}

const std::vector<std::string>& calendar_colors() {
  static const std::vector<std::string> c = {"#2563eb", "#0891b2", "#0f9f6e", "#65a30d", "#ca8a04",
                                             "#ea580c", "#dc2626", "#db2777", "#7c3aed", "#475569"};
  return c;
}

std::string ensure_calendars(Conn& c, const std::string& account_id, int64_t now_ms) {
  std::string def;
  {
    auto s = c.prepare("SELECT id FROM calendars WHERE account_id = ? AND is_default = 1 AND url IS NULL LIMIT 1");
    s.args(account_id);
    if (s.step()) def = s.text(0);
  }
  if (def.empty()) {
    auto s = c.prepare("SELECT id FROM calendars WHERE account_id = ? AND url IS NULL ORDER BY created_at LIMIT 1");
    s.args(account_id);
    if (s.step()) {
      def = s.text(0);
      c.prepare("UPDATE calendars SET is_default = 1 WHERE id = ?").args(def).run();
    } else {
      def = create_calendar(c, account_id, "Takvimim", calendar_colors()[0], std::nullopt, now_ms).id;
      c.prepare("UPDATE calendars SET is_default = 1 WHERE id = ?").args(def).run();
    }
  }
  // Events added from invitations before they had a calendar, or changed by one since.
  std::vector<EventRecord> stale;
  {
    auto s = c.prepare("SELECT " EVENT_COLUMNS " FROM calendar_events WHERE account_id = ? "
                       "AND (calendar_id = '' OR first_ms IS NULL) LIMIT 1000");
    s.args(account_id);
    while (s.step()) stale.push_back(record_of(s));
  }
  for (auto& e : stale) {
    if (e.calendar_id.empty()) e.calendar_id = def;
    store_event(c, account_id, e, now_ms);
  }
  return def;
}

std::vector<CalendarRow> list_calendars(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT id, name, color, visible, is_default, url, fetched_at, error FROM calendars "
                     "WHERE account_id = ? ORDER BY url IS NOT NULL, created_at, id LIMIT 500");
  s.args(account_id);
  std::vector<CalendarRow> out;
  while (s.step()) out.push_back(row_of(s));
  return out;
}

json calendar_json(const CalendarRow& r) {
  json j = {{"id", r.id},          {"name", r.name},          {"color", r.color},
            {"visible", r.visible}, {"isDefault", r.is_default}, {"readOnly", r.subscription()},
            {"subscription", nullptr}};
  if (r.subscription())
    j["subscription"] = {{"host", host_of(r.url)},
                         {"url", r.url},
                         {"fetchedAt", r.fetched_at ? json(*r.fetched_at) : json(nullptr)},
                         {"error", r.error.empty() ? json(nullptr) : json(r.error)}};
  return j;
}

CalendarRow require_calendar(Conn& c, const std::string& account_id, const std::string& cal_id) {
  auto s = c.prepare("SELECT id, name, color, visible, is_default, url, fetched_at, error FROM calendars "
                     "WHERE account_id = ? AND id = ?");
  s.args(account_id, cal_id);
  if (!s.step()) throw calendar_gone();
  return row_of(s);
}

CalendarRow writable_calendar(Conn& c, const std::string& account_id, const std::optional<std::string>& cal_id) {
  std::string id = cal_id ? *cal_id : ensure_calendars(c, account_id, 0);
  CalendarRow r = require_calendar(c, account_id, id);
  if (r.subscription())
    throw ApiError(409, "calendar_read_only", "Abonelik takvimleri salt okunurdur.", "Subscribed calendars are read-only.");
  return r;
}

CalendarRow create_calendar(Conn& c, const std::string& account_id, const std::string& name, const std::string& color,
                            const std::optional<std::string>& url, int64_t now_ms) {
  auto n = c.prepare("SELECT COUNT(*) FROM calendars WHERE account_id = ?");
  n.args(account_id);
  n.step();
  if (n.i64(0) >= 100)
    throw ApiError(409, "too_many_calendars", "En çok 100 takvim olabilir.", "There can be at most 100 calendars.");
  CalendarRow r;
  r.id = new_id("c");
  r.name = name;
  r.color = color;
  r.url = url.value_or("");
  c.prepare("INSERT INTO calendars(id, account_id, name, color, visible, is_default, url, created_at) "
            "VALUES (?,?,?,?,1,0,?,?)")
      .args(r.id, account_id, name, color, url, now_ms)
      .run();
  return r;
}

void update_calendar(Conn& c, const std::string& account_id, const std::string& cal_id, const json& patch) {
  CalendarRow r = require_calendar(c, account_id, cal_id);
  if (patch.contains("name")) c.prepare("UPDATE calendars SET name = ? WHERE id = ?").args(patch["name"].get<std::string>(), r.id).run();
  if (patch.contains("color"))
    c.prepare("UPDATE calendars SET color = ? WHERE id = ?").args(patch["color"].get<std::string>(), r.id).run();
  if (patch.contains("visible"))
    c.prepare("UPDATE calendars SET visible = ? WHERE id = ?").args(patch["visible"].get<bool>() ? 1 : 0, r.id).run();
  if (patch.contains("isDefault") && patch["isDefault"].get<bool>()) {
    if (r.subscription())
      throw ApiError(409, "calendar_read_only", "Abonelik takvimi varsayılan olamaz.", "A subscription cannot be the default.");
    c.prepare("UPDATE calendars SET is_default = (id = ?) WHERE account_id = ?").args(r.id, account_id).run();
  }
}

void delete_calendar(Conn& c, const std::string& account_id, const std::string& cal_id) {
  CalendarRow r = require_calendar(c, account_id, cal_id);
  if (!r.subscription()) {
    auto s = c.prepare("SELECT COUNT(*) FROM calendars WHERE account_id = ? AND url IS NULL");
    s.args(account_id);
    s.step();
    if (s.i64(0) <= 1)
      throw ApiError(409, "last_calendar", "Son takviminiz silinemez.", "Your last calendar cannot be deleted.");
  }
  c.prepare("DELETE FROM calendar_events WHERE account_id = ? AND calendar_id = ?").args(account_id, r.id).run();
  c.prepare("DELETE FROM calendars WHERE id = ?").args(r.id).run();
  if (r.is_default) ensure_calendars(c, account_id, 0);
}

void mark_fetched(Conn& c, const std::string& cal_id, const std::optional<std::string>& error, int64_t now_ms) {
  if (error)
    c.prepare("UPDATE calendars SET error = ? WHERE id = ?").args(*error, cal_id).run();
  else
    c.prepare("UPDATE calendars SET error = NULL, fetched_at = ? WHERE id = ?").args(now_ms, cal_id).run();
}

std::optional<EventRecord> load_event(Conn& c, const std::string& account_id, const std::string& event_id) {
  auto s = c.prepare("SELECT " EVENT_COLUMNS " FROM calendar_events WHERE account_id = ? AND id = ?");
  s.args(account_id, event_id);
  if (!s.step()) return std::nullopt;
  return record_of(s);
}

std::optional<EventRecord> event_by_stored_uid(Conn& c, const std::string& account_id, const std::string& uid) {
  auto s = c.prepare("SELECT " EVENT_COLUMNS " FROM calendar_events WHERE account_id = ? AND uid = ?");
  s.args(account_id, uid);
  if (!s.step()) return std::nullopt;
  return record_of(s);
}

void store_event(Conn& c, const std::string& account_id, EventRecord& e, int64_t now_ms) {
  if (e.id.empty()) e.id = new_id("e");
  if (e.uid.empty()) e.uid = e.id + "@orvane";
  json& d = e.data;
  if (!d.contains("tz") || !d["tz"].is_string()) d["tz"] = kDefaultZone;
  auto [first, last] = series_span(times_of(e));
  json rest = d;
  for (const char* k : {"title", "start", "end", "allDay", "location", "description", "status", "myStatus", "organizer",
                        "rrule", "sequence"})
    rest.erase(k);
  std::optional<std::string> rrule;
  if (d.contains("rrule") && d["rrule"].is_string()) rrule = d["rrule"].get<std::string>();
  json org = d.contains("organizer") && d["organizer"].is_object() ? d["organizer"] : json::object();
  std::optional<int64_t> last_ms = last;
  c.prepare("INSERT INTO calendar_events(id, account_id, uid, title, start_at, end_at, all_day, location, description, "
            "status, my_status, organizer_json, rrule, sequence, created_at, updated_at, calendar_id, data_json, first_ms, "
            "last_ms) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
            "ON CONFLICT(id) DO UPDATE SET uid = excluded.uid, title = excluded.title, start_at = excluded.start_at, "
            "end_at = excluded.end_at, all_day = excluded.all_day, location = excluded.location, "
            "description = excluded.description, status = excluded.status, my_status = excluded.my_status, "
            "organizer_json = excluded.organizer_json, rrule = excluded.rrule, sequence = excluded.sequence, "
            "updated_at = excluded.updated_at, calendar_id = excluded.calendar_id, data_json = excluded.data_json, "
            "first_ms = excluded.first_ms, last_ms = excluded.last_ms")
      .args(e.id, account_id, e.uid, d.value("title", ""), d.value("start", ""), d.value("end", d.value("start", "")),
            d.value("allDay", false) ? 1 : 0, d.value("location", ""), d.value("description", ""),
            d.value("status", "confirmed"), d.value("myStatus", "accepted"), org.dump(), rrule,
            d.value("sequence", static_cast<int64_t>(0)), now_ms, now_ms, e.calendar_id, rest.dump(), first, last_ms)
      .run();
}

void store_override(Conn& c, const std::string& event_id, const std::string& occurrence, const json& data) {
  std::string tz = data.value("tz", std::string(kDefaultZone));
  c.prepare("INSERT INTO calendar_overrides(event_id, occurrence, data_json, start_ms, end_ms) VALUES (?,?,?,?,?) "
            "ON CONFLICT(event_id, occurrence) DO UPDATE SET data_json = excluded.data_json, "
            "start_ms = excluded.start_ms, end_ms = excluded.end_ms")
      .args(event_id, occurrence, data.dump(), start_ms_of(data, tz), end_ms_of(data, tz))
      .run();
}

std::vector<std::pair<std::string, json>> load_overrides(Conn& c, const std::string& event_id) {
  auto s = c.prepare("SELECT occurrence, data_json FROM calendar_overrides WHERE event_id = ? ORDER BY occurrence LIMIT 5000");
  s.args(event_id);
  std::vector<std::pair<std::string, json>> out;
  while (s.step()) {
    json d = json::parse(s.text(1), nullptr, false);
    if (d.is_object()) out.emplace_back(s.text(0), std::move(d));
  }
  return out;
}

void update_event(Conn& c, const std::string& account_id, const std::string& event_id, const json& fields,
                  const std::string& scope, const std::optional<std::string>& occurrence, int64_t now_ms) {
  auto found = load_event(c, account_id, event_id);
  if (!found) throw event_gone();
  EventRecord e = std::move(*found);
  if (require_calendar(c, account_id, e.calendar_id).subscription())
    throw ApiError(409, "calendar_read_only", "Abonelik takvimleri salt okunurdur.", "Subscribed calendars are read-only.");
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
    SeriesTimes st = times_of(e);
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
  if (require_calendar(c, account_id, e.calendar_id).subscription())
    throw ApiError(409, "calendar_read_only", "Abonelik takvimleri salt okunurdur.", "Subscribed calendars are read-only.");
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

OccurrenceList list_occurrences(Conn& c, const std::string& account_id, int64_t from_ms, int64_t to_ms,
                                bool visible_only, long budget) {
  std::map<std::string, bool> shown;  // calendar id → whether its events are listed
  for (const auto& r : list_calendars(c, account_id)) shown[r.id] = r.visible || !visible_only;
  std::vector<EventRecord> candidates;
  {
    auto s = c.prepare("SELECT " EVENT_COLUMNS " FROM calendar_events WHERE account_id = ? AND "
                       "((first_ms < ? AND (last_ms IS NULL OR last_ms > ?)) OR id IN "
                       "(SELECT event_id FROM calendar_overrides WHERE start_ms < ? AND end_ms >= ?)) "
                       "ORDER BY first_ms LIMIT 200000");
    s.args(account_id, to_ms + kZoneSlackMs, from_ms - kZoneSlackMs, to_ms + kZoneSlackMs, from_ms - kZoneSlackMs);
    while (s.step()) {
      EventRecord e = record_of(s);
      if (shown[e.calendar_id]) candidates.push_back(std::move(e));
    }
  }
  struct Found {
    int64_t start_ms;
    bool all_day;
    json item;
  };
  std::vector<Found> found;
  OccurrenceList out;
  for (const auto& e : candidates) {
    SeriesTimes st = times_of(e);
    if (icaltime_is_null_time(st.start)) continue;
    std::set<std::string> changed;
    std::vector<std::pair<std::string, json>> overrides;
    if (st.repeats()) overrides = load_overrides(c, e.id);
    for (const auto& [occ, d] : overrides) changed.insert(occ);
    std::vector<Occurrence> occs;
    if (!expand_series(st, changed, from_ms, to_ms, budget, occs)) {
      out.truncated = true;
      out.reason = "budget";
    }
    for (const auto& o : occs)
      found.push_back({o.start_ms, e.data.value("allDay", false), item_json(e, e.data, o.id, false, &o)});
    for (const auto& [occ, d] : overrides) {
      if (st.exdates.count(occ)) continue;
      std::string tz = st.tz;
      int64_t s_ms = start_ms_of(d, tz), e_ms = end_ms_of(d, tz);
      if (meets(s_ms, e_ms, from_ms, to_ms)) found.push_back({s_ms, d.value("allDay", false), item_json(e, d, occ, true, nullptr)});
    }
    if (budget < 0) break;
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.start_ms != b.start_ms) return a.start_ms < b.start_ms;
    return a.all_day && !b.all_day;
  });
  if (found.size() > kMaxOccurrences) {
    found.resize(kMaxOccurrences);
    out.truncated = true;
    if (out.reason.empty()) out.reason = "limit";
  }
  for (auto& f : found) out.items.push_back(std::move(f.item));
  return out;
}

json due_alarms(Conn& c, const std::string& account_id, int64_t from_ms, int64_t to_ms) {
  std::set<std::string> own;
  for (const auto& r : list_calendars(c, account_id))
    if (!r.subscription()) own.insert(r.id);
  std::set<std::string> acked;
  {
    auto s = c.prepare("SELECT key FROM calendar_alarm_acks WHERE account_id = ? ORDER BY acked_at DESC LIMIT 20000");
    s.args(account_id);
    while (s.step()) acked.insert(s.text(0));
  }
  // A reminder rings at most four weeks before its event, or on its day.
  OccurrenceList occs = list_occurrences(c, account_id, from_ms - 86400000, to_ms + 29LL * 86400000, false);
  json alarms = json::array();
  for (const auto& item : occs.items) {
    if (!own.count(item["calendarId"].get<std::string>()) || item["status"] == "cancelled") continue;
    bool all_day = item["allDay"].get<bool>();
    auto start = parse_api_time(item["start"].get<std::string>(), all_day);
    if (!start) continue;
    int64_t start_ms = time_ms(*start, zone_or_utc(item["tz"].get<std::string>()));
    for (const auto& m : item["reminders"]) {
      if (!m.is_number_integer()) continue;
      int64_t minutes = m.get<int64_t>();
      int64_t at = start_ms - minutes * 60000;
      if (at < from_ms || at >= to_ms) continue;
      std::string occ = item["occurrence"].is_string() ? item["occurrence"].get<std::string>() : "";
      std::string key = item["id"].get<std::string>() + ":" + occ + ":" + std::to_string(minutes);
      if (acked.count(key)) continue;
      alarms.push_back({{"key", key},
                        {"seriesId", item["id"]},
                        {"occurrence", item["occurrence"]},
                        {"title", item["title"]},
                        {"location", item["location"]},
                        {"start", item["start"]},
                        {"allDay", all_day},
                        {"at", at},
                        {"minutes", minutes}});
      if (alarms.size() >= 500) return alarms;
    }
  }
  return alarms;
}

void ack_alarms(Conn& c, const std::string& account_id, const std::vector<std::string>& keys, int64_t now_ms) {
  for (const auto& k : keys)
    c.prepare("INSERT OR REPLACE INTO calendar_alarm_acks(account_id, key, acked_at) VALUES (?,?,?)")
        .args(account_id, k, now_ms)
        .run();
  c.prepare("DELETE FROM calendar_alarm_acks WHERE account_id = ? AND acked_at < ?")
      .args(account_id, static_cast<int64_t>(now_ms - 60LL * 86400000))
      .run();
}

}  // namespace ov
