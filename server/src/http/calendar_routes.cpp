// The calendar: calendars and subscriptions, events and their occurrences, edits of series,
// import and export, reminders; and the requests of the invitation card in mail (the iTIP
// answer sent to the organiser, adding the event, applying a cancellation, finding an event
// by its iCalendar UID).
#include <atomic>
#include <thread>

#include "calendar/events.h"
#include "calendar/fetch.h"
#include "calendar/ics.h"
#include "calendar/invite.h"
#include "calendar/recurrence.h"
#include "calendar/store.h"
#include "http/api.h"
#include "mail/detail.h"
#include "mail/mailbox.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

struct MailInvite {
  Invite invite;
  std::string ics, message_id;
};

// The invitation in the message named by the body's folder and uid.
MailInvite mail_invite(Conn& c, const AccountRequest& ar, const json& body) {
  Folder f = require_folder(c, ar.account.id, req_string(body, "folder", 1000));
  int64_t uid = body_uid(body);
  auto s = c.prepare("SELECT message_id FROM messages WHERE folder_id = ? AND uid = ?");
  s.args(f.id, uid);
  if (!s.step()) throw message_gone();
  MailInvite mi;
  mi.message_id = s.text(0);
  auto ics = message_calendar_text(c, f, uid);
  if (!ics) throw ApiError(404, "no_invitation", "Bu postada davet yok.", "This message holds no invitation.");
  auto inv = parse_invite(*ics);
  if (!inv || inv->uid.empty())
    throw ApiError(422, "invalid_invitation", "Davet okunamadı.", "The invitation could not be read.");
  mi.invite = std::move(*inv);
  mi.ics = std::move(*ics);
  return mi;
}

std::optional<std::string> body_status(const json& body) {
  auto status = opt_string(body, "status", 20);
  if (status && !partstat_of(*status))
    throw bad_input("'status' accepted, tentative ya da declined olmalı.", "'status' must be accepted, tentative or declined.");
  return status;
}

ApiError is_a_reply() {
  return ApiError(409, "invitation_reply", "Bu posta bir davete verilen yanıt; kendisine yanıt verilemez.",
                  "This message answers an invitation; it cannot be answered itself.");
}

const char* status_word(const std::string& status) {
  return status == "accepted" ? "Katılıyor" : status == "tentative" ? "Belki" : "Katılmıyor";
}


std::string checked_color(const json& v) {
  std::string c = v.is_string() ? lower_ascii(v.get<std::string>()) : "";
  bool ok = c.size() == 7 && c[0] == '#' && c.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
  if (!ok) throw bad_input("'color' #rrggbb biçiminde bir renk olmalı.", "'color' must be a colour as #rrggbb.");
  return c;
}

// Epoch ms (alarms) or an ISO time (events) of the query.
int64_t query_ms(const httplib::Request& req, const char* key) {
  std::string v = req.get_param_value(key);
  if (!v.empty() && v.size() < 16 && v.find_first_not_of("0123456789") == std::string::npos) return std::stoll(v);
  auto t = parse_api_time(v, v.size() == 10);
  if (!t) throw bad_input(std::string("'") + key + "' bir zaman olmalı.", std::string("'") + key + "' must be a time.");
  return time_ms(*t, zone_or_utc(kDefaultZone));
}

// The fields an event body sets, checked, in stored form.
json checked_event_fields(const json& body, bool create) {
  only_keys(body, {"title", "location", "description", "url", "allDay", "start", "end", "color", "busy", "reminders",
                   "attendees", "calendarId", "tz", "rrule", "scope", "occurrence"});
  json f = json::object();
  auto text = [&](const char* key, size_t max) {
    if (auto v = opt_string(body, key, max)) f[key] = sanitize_utf8(*v);
  };
  text("title", 300);
  text("location", 300);
  text("description", 10000);
  if (auto url = opt_string(body, "url", 2000)) {
    std::string u = trim(*url);
    std::string low = lower_ascii(u.substr(0, 8));
    if (!u.empty() && low.rfind("http://", 0) != 0 && low.rfind("https://", 0) != 0)
      throw bad_input("Bağlantı geçerli bir web adresi olmalı", "The link must be a valid web address");
    f["url"] = u;
  }
  if (auto tz = opt_string(body, "tz", 100)) {
    if (!zone_named(*tz)) throw bad_input("'tz' bilinen bir saat dilimi olmalı.", "'tz' must be a known time zone.");
    f["tz"] = *tz;
  }
  auto start = opt_string(body, "start", 40);
  auto end = opt_string(body, "end", 40);
  auto all_day = opt_bool(body, "allDay");
  if (create && !start) throw bad_input("'start' alanı gerekli.", "'start' is required.");
  if (start || end || all_day) {
    if (!start) throw bad_input("'start' alanı gerekli.", "'start' is required.");
    bool ad = all_day.value_or(start->size() == 10);
    auto s = parse_api_time(*start, ad);
    auto e = end ? parse_api_time(*end, ad) : s;
    if (!s) throw bad_input("'start' okunamadı.", "'start' could not be read.");
    if (!e) throw bad_input("'end' okunamadı.", "'end' could not be read.");
    icaltimezone* zone = zone_or_utc(f.value("tz", std::string(kDefaultZone)));
    if (time_ms(*e, zone) < time_ms(*s, zone))
      throw bad_input("Bitiş başlangıçtan önce olamaz", "The end cannot be before the start");
    if (ad && time_ms(*e, zone) == time_ms(*s, zone)) {
      *e = icaltime_add(*s, icaldurationtype_from_int(86400));
      e->is_date = 1;
    }
    f["allDay"] = ad;
    f["start"] = api_time_text(*s);
    f["end"] = api_time_text(*e);
    f["floating"] = !ad && !icaltime_is_utc(*s);
  }
  if (body.contains("color")) f["color"] = body["color"].is_null() ? json(nullptr) : json(checked_color(body["color"]));
  if (auto busy = opt_bool(body, "busy")) f["busy"] = *busy;
  if (body.contains("reminders") && !body["reminders"].is_null()) {
    const json& r = body["reminders"];
    if (!r.is_array() || r.size() > 5) throw bad_input("'reminders' en çok 5 sayı olmalı.", "'reminders' must be at most 5 numbers.");
    std::set<int64_t> mins;
    for (const auto& m : r) {
      if (!m.is_number_integer() || m.get<int64_t>() < -1440 || m.get<int64_t>() > 40320)
        throw bad_input("'reminders' -1440 ile 40320 arasında dakikalar olmalı.", "'reminders' must be minutes from -1440 to 40320.");
      mins.insert(m.get<int64_t>());
    }
    f["reminders"] = json(std::vector<int64_t>(mins.begin(), mins.end()));
  }
  if (body.contains("attendees") && !body["attendees"].is_null()) {
    const json& a = body["attendees"];
    if (!a.is_array() || a.size() > 100) throw bad_input("'attendees' en çok 100 kişi olmalı.", "'attendees' must be at most 100 people.");
    static const std::set<std::string> statuses = {"ACCEPTED", "TENTATIVE", "DECLINED", "NEEDS-ACTION", "DELEGATED"};
    json out = json::array();
    std::set<std::string> seen;
    for (const auto& p : a) {
      if (!p.is_object()) throw bad_input("'attendees' nesnelerden oluşmalı.", "'attendees' must hold objects.");
      std::string email = lower_ascii(trim(p.value("email", "")));
      if (!looks_like_address(email) || email.size() > 254)
        throw bad_input("Katılımcı adresi geçersiz: " + utf8_truncate(email, 80), "Invalid attendee address: " + utf8_truncate(email, 80));
      std::string status = p.contains("status") && p["status"].is_string() ? p["status"].get<std::string>() : "NEEDS-ACTION";
      if (!statuses.count(status)) status = "NEEDS-ACTION";
      std::string name = p.contains("name") && p["name"].is_string() ? utf8_truncate(sanitize_utf8(p["name"].get<std::string>()), 200) : "";
      if (seen.insert(email).second) out.push_back({{"email", email}, {"name", name}, {"status", status}});
    }
    f["attendees"] = out;
  }
  if (body.contains("rrule")) {
    if (body["rrule"].is_null()) {
      f["rrule"] = nullptr;
    } else {
      auto r = opt_string(body, "rrule", 1000);
      auto rule = r ? normalised_rrule(*r) : std::nullopt;
      if (!rule) throw bad_input("Tekrar kuralı okunamadı.", "The recurrence rule could not be read.");
      icalrecurrencetype t = icalrecurrencetype_from_string(rule->c_str());
      if (t.count > 5000 || t.interval > 999)
        throw bad_input("Tekrar kuralı en çok 5000 kez ve 999 aralıkla olabilir.", "A rule may repeat at most 5000 times, every 999 at most.");
      f["rrule"] = *rule;
    }
  }
  if (auto cal = opt_string(body, "calendarId", 100)) f["calendarId"] = *cal;
  return f;
}

std::string scope_of(const std::string& s) {
  if (s != "this" && s != "following" && s != "all")
    throw bad_input("'scope' this, following ya da all olmalı.", "'scope' must be this, following or all.");
  return s;
}

std::optional<std::string> occurrence_of(const std::string& s) {
  if (s.empty()) return std::nullopt;
  if (!parse_occurrence_id(s)) throw bad_input("'occurrence' okunamadı.", "'occurrence' could not be read.");
  return s;
}

std::string file_name_of(const std::string& name) {
  std::string out;
  for (unsigned char ch : name) out += (ch < 0x20 || std::strchr("/\\:*?\"<>|", ch)) ? '_' : static_cast<char>(ch);
  out = trim(out);
  return (out.empty() ? std::string("takvim") : utf8_truncate(out, 80)) + ".ics";
}

// Reads a subscription's calendar and replaces its events with it; the number of events.
int load_subscription(Db& db, const Account& account, const CalendarRow& cal, std::string* name = nullptr) {
  std::string text = fetch_calendar_text(cal.url);
  return db.write([&](Conn& c) {
    int64_t now = server_clock().now_ms();
    c.prepare("DELETE FROM calendar_events WHERE account_id = ? AND calendar_id = ?").args(account.id, cal.id).run();
    ImportResult r = import_ics(c, account.id, cal.id, text, "sub:" + cal.id + ":", false, account.email, now);
    if (!r.readable)
      throw ApiError(422, "subscription_unreadable", "Adresteki içerik bir takvim değil.", "The address does not hold a calendar.");
    mark_fetched(c, cal.id, std::nullopt, now);
    if (name) *name = r.name;
    return r.added + r.updated;
  });
}

}  // namespace

void Api::install_calendar(httplib::Server& svr) {
  auto now = [] { return server_clock().now_ms(); };
  const std::string kId = "([A-Za-z0-9]{1,40})";

  on_account(svr, "GET", "/calendar", [this, now](AccountRequest& ar) {
    json list = json::array();
    ctx_.db.write([&](Conn& c) {
      ensure_calendars(c, ar.account.id, now());
      for (const auto& r : list_calendars(c, ar.account.id)) list.push_back(calendar_json(r));
    });
    send_json(ar.res, 200, {{"calendars", list}});
  });

  on_account(svr, "GET", "/calendar/events", [this, now](AccountRequest& ar) {
    int64_t from = query_ms(ar.req, "from"), to = query_ms(ar.req, "to");
    if (to <= from || to - from > 400LL * 86400000)
      throw bad_input("Aralık en çok 400 gün olmalı ve 'to' 'from' sonrasında olmalı.",
                      "The range must be at most 400 days, with 'to' after 'from'.");
    OccurrenceList list = ctx_.db.write([&](Conn& c) {
      ensure_calendars(c, ar.account.id, now());
      return list_occurrences(c, ar.account.id, from, to);
    });
    json out = {{"items", std::move(list.items)}, {"truncated", list.truncated}};
    if (list.truncated) out["reason"] = list.reason;
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/calendar/events", [this, now](AccountRequest& ar) {
    json f = checked_event_fields(parse_object_body(ar.req), true);
    json out = ctx_.db.write([&](Conn& c) {
      EventRecord e;
      auto cal = f.contains("calendarId") ? std::optional<std::string>(f["calendarId"].get<std::string>()) : std::nullopt;
      ensure_calendars(c, ar.account.id, now());
      e.calendar_id = writable_calendar(c, ar.account.id, cal).id;
      f.erase("calendarId");
      if (f.contains("rrule") && f["rrule"].is_null()) f.erase("rrule");
      if (!f.contains("reminders")) f["reminders"] = f.value("allDay", false) ? json::array() : json::array({15});
      f["myStatus"] = "accepted";
      f["status"] = "confirmed";
      e.data = f;
      store_event(c, ar.account.id, e, now());
      return json{{"id", e.id}, {"uid", e.uid}};
    });
    send_json(ar.res, 201, out);
  });

  on_account(svr, "PATCH", "/calendar/events/" + kId, [this, now](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    json f = checked_event_fields(body, false);
    std::string scope = scope_of(body.value("scope", "all"));
    auto occ = occurrence_of(body.contains("occurrence") && body["occurrence"].is_string() ? body["occurrence"].get<std::string>() : "");
    if (scope != "all" && !occ) throw bad_input("'occurrence' alanı gerekli.", "'occurrence' is required.");
    ctx_.db.write([&](Conn& c) { update_event(c, ar.account.id, ar.req.matches[2], f, scope, occ, now()); });
    send_no_content(ar.res);
  });

  on_account(svr, "DELETE", "/calendar/events/" + kId, [this, now](AccountRequest& ar) {
    std::string scope = scope_of(ar.req.has_param("scope") ? ar.req.get_param_value("scope") : "all");
    auto occ = occurrence_of(ar.req.get_param_value("occurrence"));
    if (scope != "all" && !occ) throw bad_input("'occurrence' alanı gerekli.", "'occurrence' is required.");
    ctx_.db.write([&](Conn& c) { delete_event(c, ar.account.id, ar.req.matches[2], scope, occ, now()); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/calendar/calendars", [this, now](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name", "color"});
    auto name = opt_name(body, "name", 60);
    if (!name || name->empty()) throw bad_input("Takvim adı gerekli.", "A calendar name is required.");
    std::string color = body.contains("color") && !body["color"].is_null() ? checked_color(body["color"]) : calendar_colors()[1];
    json out = ctx_.db.write([&](Conn& c) {
      ensure_calendars(c, ar.account.id, now());
      return calendar_json(create_calendar(c, ar.account.id, *name, color, std::nullopt, now()));
    });
    send_json(ar.res, 201, {{"calendar", out}});
  });

  on_account(svr, "PATCH", "/calendar/calendars/" + kId, [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name", "color", "visible", "isDefault"});
    json patch = json::object();
    if (auto name = opt_name(body, "name", 60)) {
      if (name->empty()) throw bad_input("Takvim adı gerekli.", "A calendar name is required.");
      patch["name"] = *name;
    }
    if (body.contains("color")) patch["color"] = checked_color(body["color"]);
    if (auto v = opt_bool(body, "visible")) patch["visible"] = *v;
    if (auto v = opt_bool(body, "isDefault")) patch["isDefault"] = *v;
    ctx_.db.write([&](Conn& c) { update_calendar(c, ar.account.id, ar.req.matches[2], patch); });
    send_no_content(ar.res);
  });

  on_account(svr, "DELETE", "/calendar/calendars/" + kId, [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) { delete_calendar(c, ar.account.id, ar.req.matches[2]); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/calendar/calendars/" + kId + "/refresh", [this, now](AccountRequest& ar) {
    CalendarRow cal = ctx_.db.read([&](Conn& c) { return require_calendar(c, ar.account.id, ar.req.matches[2]); });
    if (!cal.subscription())
      throw ApiError(409, "not_subscription", "Bu takvim bir abonelik değil.", "This calendar is no subscription.");
    try {
      int added = load_subscription(ctx_.db, ar.account, cal);
      send_json(ar.res, 200, {{"added", added}});
    } catch (const ApiError& e) {
      ctx_.db.write([&](Conn& c) { mark_fetched(c, cal.id, e.text(ar.caller.lang), now()); });
      throw;
    }
  });

  on_account(svr, "POST", "/calendar/subscriptions", [this, now](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"url", "name", "color"});
    std::string url = trim(req_string(body, "url", 2000));
    if (subscription_fetch_url(url).empty())
      throw bad_input("Adres http://, https://, webcal:// ya da webcals:// ile başlamalı ve bir sunucu adı içermeli.",
                      "The address must start with http://, https://, webcal:// or webcals:// and name a server.");
    auto name = opt_name(body, "name", 60);
    std::string color = body.contains("color") && !body["color"].is_null() ? checked_color(body["color"]) : calendar_colors()[4];
    std::string text = fetch_calendar_text(url);
    json out = ctx_.db.write([&](Conn& c) {
      ensure_calendars(c, ar.account.id, now());
      CalendarRow cal = create_calendar(c, ar.account.id, name && !name->empty() ? *name : "Abonelik", color, url, now());
      ImportResult r = import_ics(c, ar.account.id, cal.id, text, "sub:" + cal.id + ":", false, ar.account.email, now());
      if (!r.readable)
        throw ApiError(422, "subscription_unreadable", "Adresteki içerik bir takvim değil.", "The address does not hold a calendar.");
      if ((!name || name->empty())) {
        std::string n = !r.name.empty() ? r.name : calendar_json(cal)["subscription"]["host"].get<std::string>();
        c.prepare("UPDATE calendars SET name = ? WHERE id = ?").args(utf8_truncate(n, 60), cal.id).run();
      }
      mark_fetched(c, cal.id, std::nullopt, now());
      return json{{"calendar", calendar_json(require_calendar(c, ar.account.id, cal.id))}, {"added", r.added + r.updated}};
    });
    send_json(ar.res, 201, out);
  });

  on_account(svr, "POST", "/calendar/import", [this, now](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"calendarId", "ics"});
    auto it = body.find("ics");
    if (it == body.end() || !it->is_string()) throw bad_input("'ics' alanı gerekli.", "'ics' is required.");
    if (it->get_ref<const std::string&>().size() > kMaxImportBytes)
      throw ApiError(413, "calendar_too_large", "Takvim dosyası çok büyük (en çok 2 MB)", "The calendar file is too large (at most 2 MB)");
    auto cal_id = opt_string(body, "calendarId", 100);
    ImportResult r = ctx_.db.write([&](Conn& c) {
      ensure_calendars(c, ar.account.id, now());
      std::string target = writable_calendar(c, ar.account.id, cal_id).id;
      return import_ics(c, ar.account.id, target, it->get_ref<const std::string&>(), "", true, ar.account.email, now());
    });
    if (!r.readable) throw ApiError(422, "calendar_unreadable", "Takvim dosyası okunamadı.", "The calendar file could not be read.");
    send_json(ar.res, 200, {{"added", r.added}, {"updated", r.updated}, {"failed", r.failed}});
  });

  on_account(svr, "GET", "/calendar/export", [this](AccountRequest& ar) {
    std::string cal_id = ar.req.get_param_value("calendarId");
    ExportResult r = ctx_.db.read([&](Conn& c) {
      std::string name;
      if (!cal_id.empty()) name = require_calendar(c, ar.account.id, cal_id).name;
      return std::make_pair(export_ics(c, ar.account.id, cal_id, name), name);
    }).first;
    std::string name = cal_id.empty() ? "" : ctx_.db.read([&](Conn& c) { return require_calendar(c, ar.account.id, cal_id).name; });
    send_json(ar.res, 200, {{"filename", file_name_of(name)}, {"ics", r.ics}, {"count", r.count}});
  });

  on_account(svr, "GET", "/calendar/alarms", [this](AccountRequest& ar) {
    int64_t from = query_ms(ar.req, "from"), to = query_ms(ar.req, "to");
    if (to <= from || to - from > 2LL * 86400000)
      throw bad_input("Aralık en çok 2 gün olmalı.", "The range must be at most 2 days.");
    json alarms = ctx_.db.read([&](Conn& c) { return due_alarms(c, ar.account.id, from, to); });
    send_json(ar.res, 200, {{"alarms", alarms}});
  });

  on_account(svr, "POST", "/calendar/alarms/ack", [this, now](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"keys"});
    auto it = body.find("keys");
    if (it == body.end() || !it->is_array() || it->size() > 500)
      throw bad_input("'keys' en çok 500 anahtar olmalı.", "'keys' must be at most 500 keys.");
    std::vector<std::string> keys;
    for (const auto& k : *it) {
      if (!k.is_string() || k.get<std::string>().empty() || k.get<std::string>().size() > 300)
        throw bad_input("'keys' metinlerden oluşmalı.", "'keys' must hold strings.");
      keys.push_back(k.get<std::string>());
    }
    ctx_.db.write([&](Conn& c) { ack_alarms(c, ar.account.id, keys, now()); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/invite-reply", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "status"});
    auto status = body_status(body);
    if (!status) throw bad_input("'status' alanı gerekli.", "'status' is required.");
    MailInvite mi = ctx_.db.read([&](Conn& c) { return mail_invite(c, ar, body); });
    const Invite& inv = mi.invite;
    if (inv.method == "REPLY") throw is_a_reply();
    if (inv.cancelled)
      throw ApiError(409, "invitation_cancelled", "Bu etkinlik iptal edildi; yanıt verilemez.",
                     "This event was cancelled; it cannot be answered.");
    if (inv.organizer.email.empty())
      throw ApiError(409, "no_organizer", "Davette düzenleyenin adresi yok.", "The invitation has no organiser address.");
    int64_t now = server_clock().now_ms();
    auto cal = build_reply_calendar(mi.ics, ar.account.email, ar.account.display_name, *partstat_of(*status), now);
    if (!cal) throw ApiError(422, "invalid_invitation", "Davet okunamadı.", "The invitation could not be read.");

    OutgoingMail m;
    m.from_name = ar.account.display_name;
    m.from_address = ar.account.email;
    m.to = {Recipient{inv.organizer.name, inv.organizer.email}};
    std::string who = ar.account.display_name.empty() ? ar.account.email : ar.account.display_name;
    m.subject = std::string(status_word(*status)) + ": " + (inv.summary.empty() ? "Etkinlik" : utf8_truncate(inv.summary, 200));
    m.text = who + " davete yanıt verdi: " + status_word(*status) + "\n";
    if (auto id = clean_message_id(mi.message_id)) {
      m.in_reply_to = *id;
      m.references = {*id};
    }
    m.calendar = OutgoingMail::Calendar{"REPLY", *cal};
    send_now(ar.account, m);
    ctx_.db.write([&](Conn& c) { remember_reply(c, ar.account.id, inv.uid, *status, now); });
    send_json(ar.res, 200, {{"status", *status}, {"to", inv.organizer.email}});
  });

  on_account(svr, "POST", "/calendar/from-invite", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "status"});
    auto status = body_status(body);
    ctx_.db.write([&](Conn& c) {
      MailInvite mi = mail_invite(c, ar, body);
      if (mi.invite.method == "REPLY") throw is_a_reply();
      if (mi.invite.start.empty())
        throw ApiError(422, "invalid_invitation", "Etkinlik zamanı okunamadı", "The event's time could not be read");
      save_invite_event(c, ar.account.id, mi.invite, status, server_clock().now_ms());
    });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/calendar/invite-cancel", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "mode"});
    std::string mode = req_string(body, "mode", 10);
    if (mode != "mark" && mode != "delete") throw bad_input("'mode' mark ya da delete olmalı.", "'mode' must be mark or delete.");
    ctx_.db.write([&](Conn& c) {
      MailInvite mi = mail_invite(c, ar, body);
      // Only a cancellation the organiser sent removes the event from here.
      if (!mi.invite.cancelled)
        throw ApiError(409, "not_cancelled", "Bu davet bir iptal bildirimi değil.", "This invitation is not a cancellation.");
      cancel_invite_event(c, ar.account.id, mi.invite.uid, mode, server_clock().now_ms());
    });
    send_no_content(ar.res);
  });

  on_account(svr, "GET", "/calendar/by-uid", [this](AccountRequest& ar) {
    std::string uid = ar.req.get_param_value("uid");
    if (trim(uid).empty() || uid.size() > 500) throw bad_input("'uid' gerekli (en çok 500 karakter).", "'uid' is required (at most 500 characters).");
    auto ev = ctx_.db.read([&](Conn& c) { return event_by_uid(c, ar.account.id, uid); });
    send_json(ar.res, 200, {{"event", ev ? *ev : json(nullptr)}});
  });
}

void Api::refresh_due_subscriptions() {
  static std::atomic<bool> running{false};
  static std::atomic<int64_t> looked_at{0};
  int64_t now = server_clock().now_ms();
  if (now - looked_at.load() < 60000 || running.exchange(true)) return;
  looked_at = now;
  struct Due {
    Account account;
    CalendarRow cal;
  };
  std::vector<Due> due;
  try {
    ctx_.db.read([&](Conn& c) {
      auto s = c.prepare("SELECT account_id, id FROM calendars WHERE url IS NOT NULL AND "
                         "(fetched_at IS NULL OR fetched_at < ?) ORDER BY fetched_at LIMIT 20");
      s.args(static_cast<int64_t>(now - 6LL * 3600000));
      std::vector<std::pair<std::string, std::string>> ids;
      while (s.step()) ids.emplace_back(s.text(0), s.text(1));
      for (auto& [acc, cal] : ids)
        if (auto a = account_by_id(c, acc)) due.push_back({*a, require_calendar(c, acc, cal)});
    });
  } catch (const std::exception&) {
    running = false;
    return;
  }
  if (due.empty()) {
    running = false;
    return;
  }
  std::thread([this, due = std::move(due)] {
    for (const auto& d : due) {
      try {
        load_subscription(ctx_.db, d.account, d.cal);
      } catch (const ApiError& e) {
        try {
          // The attempt counts as a reading, so a broken address is tried again in 6 hours.
          ctx_.db.write([&](Conn& c) {
            mark_fetched(c, d.cal.id, std::nullopt, server_clock().now_ms());
            mark_fetched(c, d.cal.id, e.text(Lang::tr), 0);
          });
        } catch (...) {
        }
      } catch (...) {
      }
    }
    running = false;
  }).detach();
}

}  // namespace ov
