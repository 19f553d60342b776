#pragma once
// iCalendar files in and out of the calendar store, read and written with libical: series
// with RRULE, EXDATE and changed occurrences (RECURRENCE-ID), all-day events, times in the
// file's VTIMEZONE zones or floating, attendees and display reminders.
#include <string>
#include <string_view>

#include "calendar/store.h"

namespace ov {

constexpr size_t kMaxImportBytes = 2000000;
constexpr size_t kMaxSubscriptionBytes = 5u << 20;

struct ImportResult {
  int added = 0, updated = 0, failed = 0;
  bool readable = true;  // false: the text is no calendar at all
  std::string name;      // X-WR-CALNAME
};

// Reads the events of `ics` into the calendar. Events are matched by UID within the account
// (uid_prefix is put before each UID, so a subscription's events stay apart); reminders are
// kept unless `keep_reminders` is false. account_email decides the answer shown as mine.
ImportResult import_ics(Conn& c, const std::string& account_id, const std::string& calendar_id, std::string_view ics,
                        const std::string& uid_prefix, bool keep_reminders, const std::string& account_email,
                        int64_t now_ms);

struct ExportResult {
  std::string ics;
  int count = 0;
};
// One calendar's events, or every calendar's when calendar_id is empty.
ExportResult export_ics(Conn& c, const std::string& account_id, const std::string& calendar_id,
                        const std::string& calendar_name);

}  // namespace ov
