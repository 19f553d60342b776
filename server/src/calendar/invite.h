#pragma once
// Calendar invitations carried by mail: the iCalendar text of a text/calendar part read with
// libical into what the invitation card shows, and the iTIP REPLY an answer sends back.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// Calendar text beyond these bounds is not read (an invitation is a few kilobytes).
constexpr size_t kMaxCalendarBytes = 1u << 20;
constexpr size_t kMaxCalendarComponents = 200;
constexpr size_t kMaxCalendarLines = 20000;
constexpr size_t kMaxCalendarAttendees = 1000;

struct InvitePerson {
  std::string name, email, status;  // status: the PARTSTAT, attendees only
};

struct Invite {
  std::string uid, method, summary, location, description;
  std::string start, end;  // "YYYY-MM-DD" all day, else ISO date-time (UTC with Z unless floating)
  bool all_day = false, recurring = false, cancelled = false;
  std::string status;  // the event's STATUS, upper case, or empty
  int sequence = 0;
  InvitePerson organizer;
  struct Repeat {
    std::string freq, until;
    int interval = 1, count = 0;
  };
  std::optional<Repeat> repeat;
  std::optional<InvitePerson> replier;  // the answering attendee of a REPLY
  std::string rrule;                    // the rule as written, for the calendar store
  // RDATE and EXDATE as the calendar store's occurrence identifiers.
  std::vector<std::string> rdates, exdates;
};

// The first event of the calendar text; nullopt when it holds none or passes the bounds.
std::optional<Invite> parse_invite(std::string_view ics);
// The invitation as the message detail carries it (without myReply).
nlohmann::json invite_json(const Invite& inv);

// Answer statuses: "accepted", "tentative", "declined" and their PARTSTAT.
std::optional<std::string> partstat_of(const std::string& status);

// The VCALENDAR of an iTIP REPLY to the invitation: METHOD:REPLY, the event's UID, SEQUENCE,
// times and ORGANIZER, a new DTSTAMP and the one ATTENDEE answering with its PARTSTAT.
// nullopt when the text holds no event.
std::optional<std::string> build_reply_calendar(std::string_view ics, const std::string& attendee_email,
                                                const std::string& attendee_name, const std::string& partstat,
                                                int64_t now_ms);

}  // namespace ov
