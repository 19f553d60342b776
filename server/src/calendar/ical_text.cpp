#include "calendar/ical_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "util/text.h"

namespace ov {

std::string take_ical(char* s) {
  std::string out = s ? s : "";
  free(s);
  return out;
}

std::string clean_ical_text(const char* s, size_t max_chars) {
  if (!s) return "";
  std::string out;
  for (unsigned char ch : sanitize_utf8(s))
    if (ch >= 0x20 || ch == '\n' || ch == '\t') out += static_cast<char>(ch);
  return utf8_truncate(trim(out), max_chars);
}

std::string ical_param(icalproperty* p, const char* name) {
  return clean_ical_text(take_ical(icalproperty_get_parameter_as_string_r(p, name)).c_str(), 200);
}

std::string ical_mail_address(const char* value) {
  std::string v = trim(value ? value : "");
  if (v.size() >= 7 && lower_ascii(v.substr(0, 7)) == "mailto:") v = v.substr(7);
  v = lower_ascii(trim(v));
  bool plain = is_valid_utf8(v) && v.size() <= 254;
  for (unsigned char ch : v) plain = plain && ch > 0x20 && ch != 0x7f && !std::strchr("\"<>,;:()[]\\", ch);
  return plain && looks_like_address(v) ? v : "";
}

}  // namespace ov
