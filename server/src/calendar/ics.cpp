#include "calendar/ics.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "calendar/ical_text.h"
#include "calendar/recurrence.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

struct FreeComponent {
  void operator()(icalcomponent* c) const {
    if (c) icalcomponent_free(c);
  }
};
using Component = std::unique_ptr<icalcomponent, FreeComponent>;





// A time of the file in the store's terms: dates as they are, zoned times as UTC instants
// (with the zone's name when tzdata knows it), floating times as they are.
struct FileTime {
  icaltimetype t = icaltime_null_time();
  std::string tz;  // empty: no zone named
  bool floating = false;
};

FileTime read_time(icaltimetype t, icalproperty* p, icalcomponent* cal) {
  FileTime ft;
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return ft;
  ft.t = t;
  if (t.is_date) return ft;
  if (icaltime_is_utc(t)) {
    ft.tz = "UTC";
    return ft;
  }
  std::string tzid = p ? take_ical(icalproperty_get_parameter_as_string_r(p, "TZID")) : "";
  icaltimezone* zone = t.zone ? const_cast<icaltimezone*>(t.zone) : nullptr;
  if (!tzid.empty()) {
    if (icaltimezone* named = zone_named(tzid)) {
      zone = named;
      ft.tz = tzid;
    } else if (icaltimezone* own = cal ? icalcomponent_get_timezone(cal, tzid.c_str()) : nullptr) {
      zone = own;
      ft.tz = "UTC";  // a zone of the file's own making: its instants are kept
    }
  }
  if (!zone) {
    ft.t.zone = nullptr;
    ft.floating = true;
    return ft;
  }
  ft.t.zone = zone;
  ft.t = icaltime_convert_to_zone(ft.t, icaltimezone_get_utc_timezone());
  if (ft.tz.empty()) ft.tz = "UTC";
  return ft;
}

std::string status_of(icalcomponent* ev) {
  icalproperty* p = icalcomponent_get_first_property(ev, ICAL_STATUS_PROPERTY);
  if (!p) return "confirmed";
  std::string s = lower_ascii(clean_ical_text(icalproperty_get_value_as_string(p), 40));
  return s == "cancelled" || s == "tentative" ? s : "confirmed";
}

std::string partstat_word(const std::string& s) {
  static const std::set<std::string> known = {"ACCEPTED", "TENTATIVE", "DECLINED", "NEEDS-ACTION", "DELEGATED"};
  return known.count(s) ? s : "NEEDS-ACTION";
}

// The fields of one VEVENT; nullopt when it has no readable start.
std::optional<json> event_fields(icalcomponent* ev, icalcomponent* cal, const std::string& default_tz, bool keep_reminders,
                                 const std::string& account_email) {
  icalproperty* ps = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
  if (!ps) return std::nullopt;
  FileTime start = read_time(icalproperty_get_dtstart(ps), ps, cal);
  if (icaltime_is_null_time(start.t)) return std::nullopt;
  bool all_day = start.t.is_date;
  icaltimetype end = icaltime_null_time();
  if (icalproperty* pe = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
    FileTime e = read_time(icalproperty_get_dtend(pe), pe, cal);
    end = e.t;
  } else if (icalproperty* pd = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
    end = icaltime_add(start.t, icalproperty_get_duration(pd));
  }
  if (icaltime_is_null_time(end) || end.is_date != start.t.is_date || icaltime_compare(end, start.t) < 0) {
    end = start.t;
    if (all_day) end = icaltime_add(start.t, icaldurationtype_from_int(86400));
  }
  if (all_day) end.is_date = 1;
  json d = {{"title", clean_ical_text(icalcomponent_get_summary(ev), 300)},
            {"location", clean_ical_text(icalcomponent_get_location(ev), 300)},
            {"description", clean_ical_text(icalcomponent_get_description(ev), 10000)},
            {"allDay", all_day},
            {"start", api_time_text(start.t)},
            {"end", api_time_text(end)},
            {"tz", start.floating || all_day || start.tz.empty() ? default_tz : start.tz},
            {"floating", start.floating},
            {"status", status_of(ev)},
            {"busy", true},
            {"sequence", icalcomponent_get_first_property(ev, ICAL_SEQUENCE_PROPERTY) ? icalcomponent_get_sequence(ev) : 0}};
  if (icalproperty* u = icalcomponent_get_first_property(ev, ICAL_URL_PROPERTY))
    d["url"] = clean_ical_text(icalproperty_get_value_as_string(u), 2000);
  if (icalproperty* tr = icalcomponent_get_first_property(ev, ICAL_TRANSP_PROPERTY))
    d["busy"] = icalproperty_get_transp(tr) != ICAL_TRANSP_TRANSPARENT;
  if (icalproperty* col = icalcomponent_get_first_property(ev, ICAL_COLOR_PROPERTY)) {
    std::string v = lower_ascii(clean_ical_text(icalproperty_get_value_as_string(col), 20));
    if (v.size() == 7 && v[0] == '#') d["color"] = v;
  }
  json org = json::object();
  if (icalproperty* o = icalcomponent_get_first_property(ev, ICAL_ORGANIZER_PROPERTY)) {
    std::string email = ical_mail_address(icalproperty_get_organizer(o));
    if (!email.empty()) org = {{"name", ical_param(o, "CN")}, {"email", email}};
  }
  d["organizer"] = org;
  json attendees = json::array();
  std::string mine;
  for (icalproperty* a = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY); a && attendees.size() < 100;
       a = icalcomponent_get_next_property(ev, ICAL_ATTENDEE_PROPERTY)) {
    std::string email = ical_mail_address(icalproperty_get_attendee(a));
    if (email.empty()) continue;
    std::string st = ical_param(a, "PARTSTAT");
    for (char& ch : st) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    st = partstat_word(st);
    if (email == lower_ascii(account_email)) mine = st;
    attendees.push_back({{"email", email}, {"name", ical_param(a, "CN")}, {"status", st}});
  }
  d["attendees"] = attendees;
  std::string org_email = org.empty() ? "" : org["email"].get<std::string>();
  if (org_email.empty() || org_email == lower_ascii(account_email))
    d["myStatus"] = "accepted";
  else
    d["myStatus"] = mine.empty() ? "needs-action" : lower_ascii(mine);
  json reminders = json::array();
  if (keep_reminders)
    for (icalcomponent* al = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT); al && reminders.size() < 5;
         al = icalcomponent_get_next_component(ev, ICAL_VALARM_COMPONENT)) {
      icalproperty* tp = icalcomponent_get_first_property(al, ICAL_TRIGGER_PROPERTY);
      if (!tp || ical_param(tp, "RELATED") == "END") continue;
      icaltriggertype trig = icalproperty_get_trigger(tp);
      if (icaldurationtype_is_null_duration(trig.duration) && !icaltime_is_null_time(trig.time)) continue;
      int minutes = -icaldurationtype_as_int(trig.duration) / 60;
      if (minutes < -1440 || minutes > 40320) continue;
      bool dup = false;
      for (const auto& r : reminders) dup = dup || r.get<int>() == minutes;
      if (!dup) reminders.push_back(minutes);
    }
  d["reminders"] = reminders;
  if (icalproperty* r = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
    if (auto rule = normalised_rrule(take_ical(icalproperty_get_value_as_string_r(r)))) d["rrule"] = *rule;
  }
  // EXDATE and RDATE as occurrence identifiers in the event's own terms (dates for an all-day
  // one); a PERIOD RDATE adds an occurrence at its start, of the event's length.
  auto dates = [&](icalproperty_kind kind, auto value_of) {
    json list = json::array();
    for (icalproperty* x = icalcomponent_get_first_property(ev, kind); x && list.size() < 5000;
         x = icalcomponent_get_next_property(ev, kind)) {
      FileTime t = read_time(value_of(x), x, cal);
      if (icaltime_is_null_time(t.t)) continue;
      if (all_day && !t.t.is_date) t.t.is_date = 1;
      if (!all_day && t.t.is_date) continue;
      std::string id = occurrence_id(t.t);
      if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    return list;
  };
  d["exdates"] = dates(ICAL_EXDATE_PROPERTY, [](icalproperty* x) { return icalproperty_get_exdate(x); });
  json rdates = dates(ICAL_RDATE_PROPERTY, [](icalproperty* x) {
    icaldatetimeperiodtype v = icalproperty_get_rdate(x);
    return icaltime_is_null_time(v.time) ? v.period.start : v.time;
  });
  if (!rdates.empty()) d["rdates"] = rdates;
  return d;
}

std::string unprefixed(const std::string& uid) {
  if (uid.rfind("sub:", 0) == 0)
    if (size_t at = uid.find(':', 4); at != std::string::npos) return uid.substr(at + 1);
  return uid;
}

// Writes a stored time as a property value: dates, UTC instants, wall-clock times of a
// named zone (with TZID) or floating times.
icaltimetype file_time(const std::string& text, bool all_day, bool floating, const std::string& tz, bool& zoned) {
  zoned = false;
  auto t = parse_api_time(text, all_day);
  if (!t) return icaltime_null_time();
  if (all_day || floating || tz == "UTC" || !icaltime_is_utc(*t)) return *t;
  icaltimezone* zone = zone_named(tz);
  if (!zone) return *t;
  zoned = true;
  icaltimetype local = icaltime_convert_to_zone(*t, zone);
  local.zone = nullptr;
  return local;
}

icalproperty* new_rdate(icaltimetype t) {
  icaldatetimeperiodtype v;
  v.time = t;
  v.period = icalperiodtype_null_period();
  icalproperty* p = icalproperty_new_rdate(v);
  if (t.is_date) icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATE));
  return p;
}

void add_time(icalcomponent* ev, icalproperty* (*make)(icaltimetype), const std::string& text, bool all_day,
              bool floating, const std::string& tz) {
  bool zoned = false;
  icaltimetype t = file_time(text, all_day, floating, tz, zoned);
  if (icaltime_is_null_time(t)) return;
  icalproperty* p = make(t);
  if (zoned) icalproperty_add_parameter(p, icalparameter_new_tzid(tz.c_str()));
  icalcomponent_add_property(ev, p);
}

std::string occ_text(const std::string& occ) {
  auto t = parse_occurrence_id(occ);
  return t ? api_time_text(*t) : "";
}

// A text field, empty when absent or not text.
std::string text_of(const json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : "";
}

icalcomponent* vevent(const std::string& uid, const json& d, const json& series, const std::string& occ,
                      icaltimetype stamp) {
  bool all_day = d.value("allDay", false);
  bool floating = series.value("floating", false);
  std::string tz = text_of(series, "tz").empty() ? std::string(kDefaultZone) : text_of(series, "tz");
  icalcomponent* ev = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(ev, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(ev, icalproperty_new_dtstamp(stamp));
  if (!occ.empty()) add_time(ev, icalproperty_new_recurrenceid, occ_text(occ), series.value("allDay", false), floating, tz);
  add_time(ev, icalproperty_new_dtstart, text_of(d, "start"), all_day, floating, tz);
  add_time(ev, icalproperty_new_dtend, text_of(d, "end"), all_day, floating, tz);
  auto text = [&](const char* key, icalproperty* (*make)(const char*)) {
    std::string v = text_of(d, key);
    if (!v.empty()) icalcomponent_add_property(ev, make(v.c_str()));
  };
  text("title", icalproperty_new_summary);
  text("location", icalproperty_new_location);
  text("description", icalproperty_new_description);
  text("url", icalproperty_new_url);
  std::string color = text_of(d, "color");
  if (!color.empty())
    icalcomponent_add_property(ev, icalproperty_new_color(color.c_str()));
  std::string status = text_of(d, "status");
  icalcomponent_add_property(ev, icalproperty_new_status(status == "cancelled"   ? ICAL_STATUS_CANCELLED
                                                         : status == "tentative" ? ICAL_STATUS_TENTATIVE
                                                                                 : ICAL_STATUS_CONFIRMED));
  icalcomponent_add_property(ev, icalproperty_new_transp(d.value("busy", true) ? ICAL_TRANSP_OPAQUE : ICAL_TRANSP_TRANSPARENT));
  icalcomponent_add_property(ev, icalproperty_new_sequence(static_cast<int>(d.value("sequence", static_cast<int64_t>(0)))));
  if (occ.empty() && event_repeats(d)) {
    if (d.contains("rrule") && d["rrule"].is_string()) {
      icalrecurrencetype rule = icalrecurrencetype_from_string(d["rrule"].get<std::string>().c_str());
      if (rule.freq != ICAL_NO_RECURRENCE) icalcomponent_add_property(ev, icalproperty_new_rrule(rule));
    }
    for (auto [key, make] : {std::pair{"rdates", &new_rdate}, std::pair{"exdates", &icalproperty_new_exdate}})
      if (d.contains(key) && d[key].is_array())
        for (const auto& x : d[key])
          if (x.is_string()) add_time(ev, make, occ_text(x.get<std::string>()), all_day, floating, tz);
  }
  if (d.contains("organizer") && d["organizer"].is_object() && !text_of(d["organizer"], "email").empty()) {
    icalproperty* o = icalproperty_new_organizer(("mailto:" + text_of(d["organizer"], "email")).c_str());
    std::string cn = text_of(d["organizer"], "name");
    if (!cn.empty()) icalproperty_add_parameter(o, icalparameter_new_cn(cn.c_str()));
    icalcomponent_add_property(ev, o);
  }
  if (d.contains("attendees") && d["attendees"].is_array())
    for (const auto& a : d["attendees"]) {
      if (!a.is_object() || text_of(a, "email").empty()) continue;
      icalproperty* p = icalproperty_new_attendee(("mailto:" + text_of(a, "email")).c_str());
      std::string cn = text_of(a, "name");
      if (!cn.empty()) icalproperty_add_parameter(p, icalparameter_new_cn(cn.c_str()));
      std::string st = text_of(a, "status");
      icalproperty_set_parameter_from_string(p, "PARTSTAT", st.empty() ? "NEEDS-ACTION" : st.c_str());
      icalcomponent_add_property(ev, p);
    }
  if (d.contains("reminders") && d["reminders"].is_array())
    for (const auto& m : d["reminders"]) {
      if (!m.is_number_integer()) continue;
      icalcomponent* al = icalcomponent_new(ICAL_VALARM_COMPONENT);
      icaltriggertype trig;
      trig.time = icaltime_null_time();
      trig.duration = icaldurationtype_from_int(-m.get<int>() * 60);
      icalcomponent_add_property(al, icalproperty_new_trigger(trig));
      icalcomponent_add_property(al, icalproperty_new_action(ICAL_ACTION_DISPLAY));
      std::string title = text_of(d, "title");
      icalcomponent_add_property(al, icalproperty_new_description(title.empty() ? "Hatırlatma" : title.c_str()));
      icalcomponent_add_component(ev, al);
    }
  return ev;
}

}  // namespace

ImportResult import_ics(Conn& c, const std::string& account_id, const std::string& calendar_id, std::string_view ics,
                        const std::string& uid_prefix, bool keep_reminders, const std::string& account_email,
                        int64_t now_ms) {
  ImportResult r;
  zone_named("UTC");  // errors are answers, never aborts
  std::string text(ics);
  Component root(icalparser_parse_string(text.c_str()));
  icalcomponent* cal = root.get();
  if (cal && icalcomponent_isa(cal) != ICAL_VCALENDAR_COMPONENT && icalcomponent_isa(cal) != ICAL_XROOT_COMPONENT)
    cal = nullptr;
  if (!cal) {
    r.readable = false;
    return r;
  }
  // An XROOT holds several calendars; take the first VCALENDAR's zones and every event.
  std::vector<icalcomponent*> cals;
  if (icalcomponent_isa(cal) == ICAL_XROOT_COMPONENT) {
    for (icalcomponent* k = icalcomponent_get_first_component(cal, ICAL_VCALENDAR_COMPONENT); k;
         k = icalcomponent_get_next_component(cal, ICAL_VCALENDAR_COMPONENT))
      cals.push_back(k);
  } else {
    cals.push_back(cal);
  }
  for (icalcomponent* vc : cals) {
    std::string default_tz = kDefaultZone;
    for (icalproperty* p = icalcomponent_get_first_property(vc, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(vc, ICAL_X_PROPERTY)) {
      std::string name = icalproperty_get_x_name(p) ? icalproperty_get_x_name(p) : "";
      const char* v = icalproperty_get_value_as_string(p);
      if (name == "X-WR-CALNAME" && r.name.empty()) r.name = clean_ical_text(v, 60);
      if (name == "X-WR-TIMEZONE" && v && zone_named(v)) default_tz = v;
    }
    std::vector<icalcomponent*> masters, changed;
    for (icalcomponent* ev = icalcomponent_get_first_component(vc, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(vc, ICAL_VEVENT_COMPONENT))
      (icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY) ? changed : masters).push_back(ev);
    std::map<std::string, EventRecord> by_uid;
    std::set<std::string> seen;
    for (icalcomponent* ev : masters) {
      std::string uid = clean_ical_text(icalcomponent_get_uid(ev), 400);
      auto d = event_fields(ev, vc, default_tz, keep_reminders, account_email);
      if (!d) {
        ++r.failed;
        continue;
      }
      EventRecord e;
      if (uid.empty() || seen.count(uid)) uid = (uid.empty() ? "" : uid + "-") + std::to_string(now_ms) + "-" + std::to_string(r.added + r.updated) + "@orvane";
      seen.insert(uid);
      e.uid = uid_prefix + uid;
      if (auto old = event_by_stored_uid(c, account_id, e.uid)) {
        e.id = old->id;
        c.prepare("DELETE FROM calendar_overrides WHERE event_id = ?").args(e.id).run();
        ++r.updated;
      } else {
        ++r.added;
      }
      e.calendar_id = calendar_id;
      e.data = std::move(*d);
      store_event(c, account_id, e, now_ms);
      by_uid[uid] = e;
    }
    for (icalcomponent* ev : changed) {
      std::string uid = clean_ical_text(icalcomponent_get_uid(ev), 400);
      auto d = event_fields(ev, vc, default_tz, keep_reminders, account_email);
      icalproperty* rp = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY);
      FileTime rid = read_time(icalproperty_get_recurrenceid(rp), rp, vc);
      if (!d || icaltime_is_null_time(rid.t)) {
        ++r.failed;
        continue;
      }
      auto it = by_uid.find(uid);
      std::optional<EventRecord> series;
      if (it != by_uid.end()) series = it->second;
      else series = event_by_stored_uid(c, account_id, uid_prefix + uid);
      if (series && event_repeats(series->data)) {
        (*d)["tz"] = series->data.value("tz", default_tz);
        store_override(c, series->id, occurrence_id(rid.t), *d);
        continue;
      }
      // A changed occurrence without its series is kept as an event of its own.
      EventRecord e;
      e.uid = uid_prefix + uid + "-" + occurrence_id(rid.t);
      if (auto old = event_by_stored_uid(c, account_id, e.uid)) {
        e.id = old->id;
        ++r.updated;
      } else {
        ++r.added;
      }
      e.calendar_id = calendar_id;
      d->erase("rrule");
      e.data = std::move(*d);
      store_event(c, account_id, e, now_ms);
    }
  }
  return r;
}

ExportResult export_ics(Conn& c, const std::string& account_id, const std::string& calendar_id,
                        const std::string& calendar_name) {
  ExportResult out;
  Component cal(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Orvane//Sunucu//TR"));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  if (!calendar_name.empty()) {
    icalproperty* n = icalproperty_new_x(calendar_name.c_str());
    icalproperty_set_x_name(n, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), n);
  }
  std::vector<std::string> ids;
  {
    auto s = c.prepare("SELECT id FROM calendar_events WHERE account_id = ? AND (? = '' OR calendar_id = ?) "
                       "ORDER BY first_ms, id LIMIT 100000");
    s.args(account_id, calendar_id, calendar_id);
    while (s.step()) ids.push_back(s.text(0));
  }
  icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
  std::set<std::string> zones;
  std::vector<icalcomponent*> events;
  for (const auto& id : ids) {
    auto e = load_event(c, account_id, id);
    if (!e) continue;
    std::string uid = unprefixed(e->uid);
    bool timed_zoned = !e->data.value("allDay", false) && !e->data.value("floating", false);
    std::string tz = e->data.value("tz", std::string(kDefaultZone));
    if (timed_zoned && tz != "UTC" && zone_named(tz)) zones.insert(tz);
    events.push_back(vevent(uid, e->data, e->data, "", stamp));
    ++out.count;
    if (event_repeats(e->data))
      for (const auto& [occ, d] : load_overrides(c, e->id)) events.push_back(vevent(uid, d, e->data, occ, stamp));
  }
  for (const auto& tz : zones) {
    icalcomponent* z = icaltimezone_get_component(zone_named(tz));
    if (!z) continue;
    icalcomponent* copy = icalcomponent_new_clone(z);
    if (icalproperty* id = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY)) icalproperty_set_tzid(id, tz.c_str());
    icalcomponent_add_component(cal.get(), copy);
  }
  for (icalcomponent* ev : events) icalcomponent_add_component(cal.get(), ev);
  out.ics = take_ical(icalcomponent_as_ical_string_r(cal.get()));
  return out;
}

}  // namespace ov
