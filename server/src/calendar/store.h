#pragma once
// The account's calendars and events: own calendars and subscriptions, series with their
// changed occurrences, the occurrences of a window, edits of one, the following or all
// occurrences of a series, and the reminders that come due.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

// Swatches of calendars and events; a new calendar takes the second, a subscription the fifth.
const std::vector<std::string>& calendar_colors();

constexpr size_t kMaxOccurrences = 5000;
constexpr long kExpansionBudget = 200000;

struct CalendarRow {
  std::string id, name, color, url, error;
  bool visible = true, is_default = false;
  std::optional<int64_t> fetched_at;
  bool subscription() const { return !url.empty(); }
};

// Creates the first calendar of an account that has none and files events added before
// calendars existed (from invitations) under the default one. Returns the default calendar id.
std::string ensure_calendars(Conn& c, const std::string& account_id, int64_t now_ms);
std::vector<CalendarRow> list_calendars(Conn& c, const std::string& account_id);
nlohmann::json calendar_json(const CalendarRow& r);
// Throws 404 when the account has no such calendar.
CalendarRow require_calendar(Conn& c, const std::string& account_id, const std::string& cal_id);
// The calendar events are written to: the one named (must be own) or the default.
CalendarRow writable_calendar(Conn& c, const std::string& account_id, const std::optional<std::string>& cal_id);
CalendarRow create_calendar(Conn& c, const std::string& account_id, const std::string& name, const std::string& color,
                            const std::optional<std::string>& url, int64_t now_ms);
void update_calendar(Conn& c, const std::string& account_id, const std::string& cal_id, const nlohmann::json& patch);
void delete_calendar(Conn& c, const std::string& account_id, const std::string& cal_id);
void mark_fetched(Conn& c, const std::string& cal_id, const std::optional<std::string>& error, int64_t now_ms);

// An event as stored: its fields in API names (title, location, description, url, allDay,
// start, end, tz, rrule, exdates, rdates, status, myStatus, organizer, attendees, reminders,
// color, busy, floating, sequence). exdates and rdates hold occurrence identifiers.
struct EventRecord {
  std::string id, calendar_id, uid;
  nlohmann::json data;
};

// Whether the event's fields make a series: a rule, or dates of its own (RDATE).
bool event_repeats(const nlohmann::json& data);
struct SeriesTimes;  // calendar/recurrence.h
// The event's times as expansion needs them.
SeriesTimes series_times(const EventRecord& e);

std::optional<EventRecord> load_event(Conn& c, const std::string& account_id, const std::string& event_id);
std::optional<EventRecord> event_by_stored_uid(Conn& c, const std::string& account_id, const std::string& uid);
// Inserts or replaces the series (and its span); the id is made when empty.
void store_event(Conn& c, const std::string& account_id, EventRecord& e, int64_t now_ms);
// A changed occurrence; data holds its full fields.
void store_override(Conn& c, const std::string& event_id, const std::string& occurrence, const nlohmann::json& data);
std::vector<std::pair<std::string, nlohmann::json>> load_overrides(Conn& c, const std::string& event_id);

// Applies an edit of `scope` ("this", "following", "all") at `occurrence`.
void update_event(Conn& c, const std::string& account_id, const std::string& event_id, const nlohmann::json& fields,
                  const std::string& scope, const std::optional<std::string>& occurrence, int64_t now_ms);
void delete_event(Conn& c, const std::string& account_id, const std::string& event_id, const std::string& scope,
                  const std::optional<std::string>& occurrence, int64_t now_ms);

struct OccurrenceList {
  nlohmann::json items = nlohmann::json::array();
  bool truncated = false;
  std::string reason;
};
// The occurrences of the visible calendars meeting [from, to), by start.
OccurrenceList list_occurrences(Conn& c, const std::string& account_id, int64_t from_ms, int64_t to_ms,
                                bool visible_only = true, long budget = kExpansionBudget);

// The reminders of own calendars ringing in [from, to), without acknowledged ones.
nlohmann::json due_alarms(Conn& c, const std::string& account_id, int64_t from_ms, int64_t to_ms);
void ack_alarms(Conn& c, const std::string& account_id, const std::vector<std::string>& keys, int64_t now_ms);

}  // namespace ov
