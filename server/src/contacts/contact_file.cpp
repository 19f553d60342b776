#include "contacts/contact_file.h"

#include <glib.h>

#include <cctype>

#include "util/text.h"

namespace ov {

namespace {


std::string convert(std::string_view bytes, const char* from) {
  gsize written = 0;
  gchar* conv = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from, nullptr, &written, nullptr);
  if (!conv) return sanitize_utf8(bytes);
  std::string out(conv, written);
  g_free(conv);
  return sanitize_utf8(out);
}

}  // namespace

std::string text_to_utf8(std::string_view bytes, const std::string& charset) {
  std::string cs = upper_ascii(trim(charset));
  if (bytes.substr(0, 2) == "\xFF\xFE") return convert(bytes.substr(2), "UTF-16LE");
  if (bytes.substr(0, 2) == "\xFE\xFF") return convert(bytes.substr(2), "UTF-16BE");
  bool utf8 = cs.empty() || cs == "UTF-8" || cs == "UTF8";
  if (utf8 && is_valid_utf8(bytes)) return std::string(bytes);
  return convert(bytes, utf8 ? "WINDOWS-1254" : cs.c_str());
}

std::string upper_ascii(std::string_view s) {
  std::string o(s);
  for (char& ch : o) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return o;
}

std::string clean_value(std::string_view s, size_t max_chars) {
  std::string out;
  for (unsigned char ch : s)
    if (ch >= 0x20 || ch == '\n' || ch == '\t') out += static_cast<char>(ch);
  return utf8_truncate(trim(out), max_chars);
}

std::string text_of(const nlohmann::json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string label_word(std::string_view type, bool phone) {
  std::string t = trim(type);
  if (t.rfind("* ", 0) == 0) t = trim(t.substr(2));
  std::string l = lower_ascii(t);
  if (phone) {
    if (l == "cell" || l == "mobile" || l == "x-mobile" || l == "cep") return "mobile";
    if (l.find("fax") != std::string::npos || l == "faks") return "fax";
    if (l == "pager") return "pager";
    if (l == "main" || l == "company main" || l == "primary") return "main";
  }
  if (l == "work" || l == "business" || l == "iş") return "work";
  if (l == "home" || l == "ev") return "home";
  if (l == "other" || l == "diğer") return "other";
  if (l.empty()) return "";
  std::string clean;
  for (unsigned char ch : t)
    if (ch >= 0x20 && ch != 0x7f) clean += static_cast<char>(ch);
  return utf8_truncate(trim(clean), 40);
}

bool has_content(const ParsedContact& c) {
  return !(c.display_name.empty() && c.first_name.empty() && c.last_name.empty() && c.nickname.empty() &&
           c.organization.empty() && c.emails.empty() && c.phones.empty());
}

}  // namespace ov
