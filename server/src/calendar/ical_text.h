#pragma once
// Texts read from iCalendar with libical: values cleaned for storing and showing, parameter
// values, and the mail addresses of ORGANIZER and ATTENDEE.
#include <libical/ical.h>

#include <cstddef>
#include <string>

namespace ov {

// Takes a string libical allocated (the _r functions) and frees it.
std::string take_ical(char* s);
// Valid UTF-8 without control characters other than tab and line breaks, trimmed and cut.
std::string clean_ical_text(const char* s, size_t max_chars);
// A parameter's value (CN, PARTSTAT, …), cleaned and cut to 200 characters.
std::string ical_param(icalproperty* p, const char* name);
// The address of a mailto: value, lower-cased; empty unless it is one plain address (it may
// become a recipient, so nothing that reads as a second one).
std::string ical_mail_address(const char* value);

}  // namespace ov
