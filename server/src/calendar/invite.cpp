#include "calendar/invite.h"

#include "calendar/ical_text.h"
#include "calendar/recurrence.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "util/text.h"

namespace ov {

namespace {

struct FreeComponent {
  void operator()(icalcomponent* c) const {
    if (c) icalcomponent_free(c);
  }
};
using Component = std::unique_ptr<icalcomponent, FreeComponent>;


void ical_init() {
  static std::once_flag once;
  // A malformed calendar must be an answer, never an abort of the server.
  std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

std::string upper_ascii(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool starts_with_ci(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  return true;
}

// libical reads everything it is given into memory first, so the counts are checked on the
// text before it sees it.
bool within_bounds(std::string_view ics) {
  if (ics.size() > kMaxCalendarBytes) return false;
  size_t lines = 0, components = 0, attendees = 0, pos = 0;
  while (pos < ics.size()) {
    size_t nl = ics.find('\n', pos);
    std::string_view line = ics.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++lines;
    if (starts_with_ci(line, "BEGIN:")) ++components;
    if (starts_with_ci(line, "ATTENDEE")) ++attendees;
    if (lines > kMaxCalendarLines || components > kMaxCalendarComponents || attendees > kMaxCalendarAttendees)
      return false;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return true;
}

Component parse(std::string_view ics) {
  ical_init();
  if (!within_bounds(ics)) return nullptr;
  std::string text(ics);
  return Component(icalparser_parse_string(text.c_str()));
}

icalcomponent* find_kind(icalcomponent* c, icalcomponent_kind kind) {
  if (!c) return nullptr;
  if (icalcomponent_isa(c) == kind) return c;
  for (icalcomponent* k = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); k;
       k = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
    if (icalcomponent* f = find_kind(k, kind)) return f;
  return nullptr;
}

// The event an invitation is about: the series itself rather than a changed occurrence.
icalcomponent* main_event(icalcomponent* root) {
  icalcomponent* cal = find_kind(root, ICAL_VCALENDAR_COMPONENT);
  if (!cal) return find_kind(root, ICAL_VEVENT_COMPONENT);
  icalcomponent* first = nullptr;
  for (icalcomponent* e = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
    if (!first) first = e;
    if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) return e;
  }
  return first;
}




std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

std::string iso_of(icaltimetype t) {
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return "";
  std::string date = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day);
  if (t.is_date) return date;
  bool utc = icaltime_is_utc(t);
  if (!utc && t.zone) {
    t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
    utc = true;
    date = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day);
  }
  return date + "T" + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second) + (utc ? "Z" : "");
}

// A time with its zone: from the calendar's own VTIMEZONE when libical found it, else the
// system's zone of that name.
icaltimetype zoned(icaltimetype t, icalproperty* p, icalcomponent* cal) {
  if (t.is_date || icaltime_is_utc(t) || t.zone || !p) return t;
  std::string tzid = take_ical(icalproperty_get_parameter_as_string_r(p, "TZID"));
  if (tzid.empty()) return t;
  icaltimezone* z = cal ? icalcomponent_get_timezone(cal, tzid.c_str()) : nullptr;
  if (!z) z = icaltimezone_get_builtin_timezone(tzid.c_str());
  if (z) t.zone = z;
  return t;
}

}  // namespace

std::optional<Invite> parse_invite(std::string_view ics) {
  Component root = parse(ics);
  icalcomponent* ev = main_event(root.get());
  if (!ev) return std::nullopt;
  Invite inv;
  icalcomponent* cal = find_kind(root.get(), ICAL_VCALENDAR_COMPONENT);
  if (icalproperty* m = cal ? icalcomponent_get_first_property(cal, ICAL_METHOD_PROPERTY) : nullptr) {
    const char* s = icalproperty_get_value_as_string(m);
    inv.method = s ? upper_ascii(clean_ical_text(s, 40)) : "";
  }
  inv.uid = clean_ical_text(icalcomponent_get_uid(ev), 500);
  inv.summary = clean_ical_text(icalcomponent_get_summary(ev), 1000);
  inv.location = clean_ical_text(icalcomponent_get_location(ev), 1000);
  inv.description = clean_ical_text(icalcomponent_get_description(ev), 10000);
  inv.sequence = icalcomponent_get_first_property(ev, ICAL_SEQUENCE_PROPERTY) ? icalcomponent_get_sequence(ev) : 0;
  if (icalproperty* st = icalcomponent_get_first_property(ev, ICAL_STATUS_PROPERTY)) {
    const char* s = icalproperty_get_value_as_string(st);
    inv.status = s ? upper_ascii(clean_ical_text(s, 40)) : "";
  }
  inv.cancelled = inv.method == "CANCEL" || inv.status == "CANCELLED";

  icalproperty* ps = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
  icalproperty* pe = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY);
  icaltimetype start = ps ? zoned(icalproperty_get_dtstart(ps), ps, cal) : icaltime_null_time();
  inv.start = iso_of(start);
  inv.all_day = !inv.start.empty() && start.is_date;
  if (pe) {
    inv.end = iso_of(zoned(icalproperty_get_dtend(pe), pe, cal));
  } else if (icalproperty* pd = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY); pd && !inv.start.empty()) {
    inv.end = iso_of(icaltime_add(start, icalproperty_get_duration(pd)));
  }

  if (icalproperty* o = icalcomponent_get_first_property(ev, ICAL_ORGANIZER_PROPERTY)) {
    inv.organizer.email = ical_mail_address(icalproperty_get_organizer(o));
    inv.organizer.name = ical_param(o, "CN");
  }
  if (icalproperty* r = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
    struct icalrecurrencetype rule = icalproperty_get_rrule(r);
    inv.recurring = true;
    inv.rrule = clean_ical_text(take_ical(icalproperty_get_value_as_string_r(r)).c_str(), 500);
    if (rule.freq != ICAL_NO_RECURRENCE) {
      Invite::Repeat rep;
      const char* f = icalrecur_freq_to_string(rule.freq);
      rep.freq = f ? f : "";
      rep.interval = rule.interval > 0 ? rule.interval : 1;
      rep.count = rule.count > 0 ? rule.count : 0;
      if (!icaltime_is_null_time(rule.until)) rep.until = iso_of(rule.until);
      inv.repeat = rep;
    }
  }
  auto dates = [&](icalproperty_kind kind, auto value_of, std::vector<std::string>& into) {
    for (icalproperty* x = icalcomponent_get_first_property(ev, kind); x && into.size() < 5000;
         x = icalcomponent_get_next_property(ev, kind)) {
      icaltimetype t = zoned(value_of(x), x, cal);
      if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t) || (t.is_date && !inv.all_day)) continue;
      if (inv.all_day) t.is_date = 1;
      std::string id = occurrence_id(t);
      if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
    }
  };
  dates(ICAL_RDATE_PROPERTY, [](icalproperty* x) {
    icaldatetimeperiodtype v = icalproperty_get_rdate(x);
    return icaltime_is_null_time(v.time) ? v.period.start : v.time;
  }, inv.rdates);
  dates(ICAL_EXDATE_PROPERTY, [](icalproperty* x) { return icalproperty_get_exdate(x); }, inv.exdates);
  if (!inv.rdates.empty()) inv.recurring = true;
  if (inv.method == "REPLY") {
    if (icalproperty* a = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY)) {
      InvitePerson p;
      p.email = ical_mail_address(icalproperty_get_attendee(a));
      p.name = ical_param(a, "CN");
      p.status = upper_ascii(ical_param(a, "PARTSTAT"));
      if (p.status.empty()) p.status = "NEEDS-ACTION";
      inv.replier = p;
    }
  }
  return inv;
}

nlohmann::json invite_json(const Invite& inv) {
  using json = nlohmann::json;
  auto or_null = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
  json j = {{"uid", inv.uid},
            {"method", or_null(inv.method)},
            {"summary", inv.summary},
            {"start", or_null(inv.start)},
            {"end", or_null(inv.end)},
            {"allDay", inv.all_day},
            {"location", inv.location},
            {"description", inv.description},
            {"organizer", {{"name", inv.organizer.name}, {"email", inv.organizer.email}}},
            {"recurring", inv.recurring},
            {"repeat", nullptr},
            {"cancelled", inv.cancelled}};
  if (inv.repeat)
    j["repeat"] = {{"freq", inv.repeat->freq},
                   {"interval", inv.repeat->interval},
                   {"count", inv.repeat->count ? json(inv.repeat->count) : json(nullptr)},
                   {"until", or_null(inv.repeat->until)}};
  if (inv.replier)
    j["replier"] = {{"name", inv.replier->name}, {"email", inv.replier->email}, {"status", inv.replier->status}};
  return j;
}

std::optional<std::string> partstat_of(const std::string& status) {
  if (status == "accepted") return "ACCEPTED";
  if (status == "tentative") return "TENTATIVE";
  if (status == "declined") return "DECLINED";
  return std::nullopt;
}

std::optional<std::string> build_reply_calendar(std::string_view ics, const std::string& attendee_email,
                                                const std::string& attendee_name, const std::string& partstat,
                                                int64_t now_ms) {
  Component root = parse(ics);
  icalcomponent* ev = main_event(root.get());
  if (!ev) return std::nullopt;
  Component out(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(out.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(out.get(), icalproperty_new_prodid("-//Orvane//Sunucu//TR"));
  icalcomponent_add_property(out.get(), icalproperty_new_method(ICAL_METHOD_REPLY));
  // The zones the event's times name travel with the reply, so they read the same there.
  if (icalcomponent* cal = find_kind(root.get(), ICAL_VCALENDAR_COMPONENT))
    for (icalcomponent* tz = icalcomponent_get_first_component(cal, ICAL_VTIMEZONE_COMPONENT); tz;
         tz = icalcomponent_get_next_component(cal, ICAL_VTIMEZONE_COMPONENT))
      icalcomponent_add_component(out.get(), icalcomponent_new_clone(tz));

  icalcomponent* reply = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  for (icalproperty_kind k : {ICAL_UID_PROPERTY, ICAL_SEQUENCE_PROPERTY, ICAL_RECURRENCEID_PROPERTY, ICAL_DTSTART_PROPERTY,
                              ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY, ICAL_SUMMARY_PROPERTY, ICAL_ORGANIZER_PROPERTY})
    if (icalproperty* p = icalcomponent_get_first_property(ev, k))
      icalcomponent_add_property(reply, icalproperty_new_clone(p));
  if (!icalcomponent_get_first_property(reply, ICAL_SEQUENCE_PROPERTY))
    icalcomponent_add_property(reply, icalproperty_new_sequence(0));
  icalcomponent_add_property(
      reply, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(static_cast<time_t>(now_ms / 1000), 0,
                                                                    icaltimezone_get_utc_timezone())));

  icalproperty* me = nullptr;
  for (icalproperty* a = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY); a;
       a = icalcomponent_get_next_property(ev, ICAL_ATTENDEE_PROPERTY))
    if (ical_mail_address(icalproperty_get_attendee(a)) == lower_ascii(attendee_email)) {
      me = icalproperty_new_clone(a);
      break;
    }
  if (!me) {
    me = icalproperty_new_attendee(("mailto:" + lower_ascii(attendee_email)).c_str());
    std::string cn;
    for (unsigned char ch : attendee_name)
      if (ch >= 0x20 && ch != '"') cn += static_cast<char>(ch);
    if (!cn.empty()) icalproperty_add_parameter(me, icalparameter_new_cn(cn.c_str()));
  }
  icalproperty_remove_parameter_by_name(me, "RSVP");
  icalproperty_set_parameter_from_string(me, "PARTSTAT", partstat.c_str());
  icalcomponent_add_property(reply, me);
  icalcomponent_add_component(out.get(), reply);
  return take_ical(icalcomponent_as_ical_string_r(out.get()));
}

}  // namespace ov
