// Events as stored: series with their changed occurrences, and the occurrences of a window
// with the reminders that come due in it.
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

}  // namespace

SeriesTimes series_times(const EventRecord& e) {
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

bool event_repeats(const json& d) {
  return (d.contains("rrule") && d["rrule"].is_string()) || (d.contains("rdates") && d["rdates"].is_array() && !d["rdates"].empty());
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
  auto [first, last] = series_span(series_times(e));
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
    SeriesTimes st = series_times(e);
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
