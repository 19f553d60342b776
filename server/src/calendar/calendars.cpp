// The account's calendars: its own ones (one of them the default) and subscriptions.
#include <nlohmann/json.hpp>

#include "calendar/store.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

ApiError calendar_gone() {
  return ApiError(404, "calendar_not_found", "Takvim bulunamadı.", "The calendar was not found.");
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
}  // namespace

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
  std::vector<std::string> stale;
  {
    auto s = c.prepare("SELECT id FROM calendar_events WHERE account_id = ? AND (calendar_id = '' OR first_ms IS NULL) "
                       "LIMIT 1000");
    s.args(account_id);
    while (s.step()) stale.push_back(s.text(0));
  }
  for (const auto& id : stale) {
    auto e = load_event(c, account_id, id);
    if (!e) continue;
    if (e->calendar_id.empty()) e->calendar_id = def;
    store_event(c, account_id, *e, now_ms);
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
  r.id = "c" + lower_ascii(random_alnum(15));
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

}  // namespace ov
