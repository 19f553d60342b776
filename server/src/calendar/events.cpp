#include "calendar/events.h"

#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

std::string event_status(const Invite& inv) {
  if (inv.cancelled) return "cancelled";
  if (inv.status == "TENTATIVE") return "tentative";
  return "confirmed";
}

}  // namespace

std::optional<json> event_by_uid(Conn& c, const std::string& account_id, const std::string& uid) {
  auto s = c.prepare(
      "SELECT id, title, start_at, end_at, all_day, location, description, status, my_status, organizer_json, rrule "
      "FROM calendar_events WHERE account_id = ? AND uid = ?");
  s.args(account_id, uid);
  if (!s.step()) return std::nullopt;
  json org = json::parse(s.text(9), nullptr, false);
  return json{{"id", s.text(0)},
              {"uid", uid},
              {"title", s.text(1)},
              {"start", s.text(2)},
              {"end", s.is_null(3) ? json(nullptr) : json(s.text(3))},
              {"allDay", s.i64(4) != 0},
              {"location", s.text(5)},
              {"description", s.text(6)},
              {"status", s.text(7)},
              {"myStatus", s.text(8)},
              {"organizer", org.is_object() ? org : json::object()},
              {"recurring", !s.is_null(10)},
              {"rrule", s.is_null(10) ? json(nullptr) : json(s.text(10))}};
}

void save_invite_event(Conn& c, const std::string& account_id, const Invite& inv,
                       const std::optional<std::string>& my_status, int64_t now_ms) {
  json org = {{"name", inv.organizer.name}, {"email", inv.organizer.email}};
  auto end = inv.end.empty() ? std::optional<std::string>() : std::optional<std::string>(inv.end);
  auto rrule = inv.rrule.empty() ? std::optional<std::string>() : std::optional<std::string>(inv.rrule);
  json rdates(inv.rdates), exdates(inv.exdates);
  auto s = c.prepare("SELECT sequence FROM calendar_events WHERE account_id = ? AND uid = ?");
  s.args(account_id, inv.uid);
  if (!s.step()) {
    c.prepare("INSERT INTO calendar_events(id, account_id, uid, title, start_at, end_at, all_day, location, description, "
              "status, my_status, organizer_json, rrule, sequence, created_at, updated_at, data_json) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .args("e" + lower_ascii(random_alnum(15)), account_id, inv.uid, inv.summary, inv.start, end, inv.all_day ? 1 : 0,
              inv.location, inv.description, event_status(inv), my_status.value_or("needs-action"), org.dump(), rrule,
              inv.sequence, now_ms, now_ms, json{{"rdates", rdates}, {"exdates", exdates}}.dump())
        .run();
    return;
  }
  // A newer version replaces the dates too; the event's other stored fields stay.
  if (inv.sequence >= s.i64(0))
    c.prepare("UPDATE calendar_events SET title = ?, start_at = ?, end_at = ?, all_day = ?, location = ?, description = ?, "
              "status = ?, organizer_json = ?, rrule = ?, sequence = ?, updated_at = ?, first_ms = NULL, "
              "data_json = json_set(CASE WHEN json_valid(data_json) THEN data_json ELSE '{}' END, '$.rdates', json(?), "
              "'$.exdates', json(?)) WHERE account_id = ? AND uid = ?")
        .args(inv.summary, inv.start, end, inv.all_day ? 1 : 0, inv.location, inv.description, event_status(inv),
              org.dump(), rrule, inv.sequence, now_ms, rdates.dump(), exdates.dump(), account_id, inv.uid)
        .run();
  if (my_status)
    c.prepare("UPDATE calendar_events SET my_status = ?, updated_at = ? WHERE account_id = ? AND uid = ?")
        .args(*my_status, now_ms, account_id, inv.uid)
        .run();
}

void cancel_invite_event(Conn& c, const std::string& account_id, const std::string& uid, const std::string& mode,
                         int64_t now_ms) {
  if (mode == "delete")
    c.prepare("DELETE FROM calendar_events WHERE account_id = ? AND uid = ?").args(account_id, uid).run();
  else
    c.prepare("UPDATE calendar_events SET status = 'cancelled', updated_at = ? WHERE account_id = ? AND uid = ?")
        .args(now_ms, account_id, uid)
        .run();
  if (c.changes() == 0)
    throw ApiError(404, "event_not_found", "Etkinlik takviminizde yok.", "The event is not in your calendar.");
}

std::optional<std::string> remembered_reply(Conn& c, const std::string& account_id, const std::string& uid) {
  auto s = c.prepare("SELECT status FROM invite_replies WHERE account_id = ? AND uid = ?");
  s.args(account_id, uid);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void remember_reply(Conn& c, const std::string& account_id, const std::string& uid, const std::string& status,
                    int64_t now_ms) {
  c.prepare("INSERT INTO invite_replies(account_id, uid, status, replied_at) VALUES (?,?,?,?) "
            "ON CONFLICT(account_id, uid) DO UPDATE SET status = excluded.status, replied_at = excluded.replied_at")
      .args(account_id, uid, status, now_ms)
      .run();
}

}  // namespace ov
