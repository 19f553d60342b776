#include "identities/fields.h"

#include "storage/settings.h"
#include "util/text.h"

namespace ov {

std::string text_field(const nlohmann::json& body, const char* key, size_t max_chars, bool one_line) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw field_error(key, "alanı metin olmalı.", "must be a string.");
  std::string s = it->get<std::string>();
  if (one_line) {
    s = trim(s);
    if (has_control_chars(s)) throw field_error(key, "denetim karakteri içeremez.", "cannot contain control characters.");
  }
  if (utf8_length(s) > max_chars)
    throw field_error(key, "alanı çok uzun (en çok " + std::to_string(max_chars) + " karakter).",
                      "is too long (at most " + std::to_string(max_chars) + " characters).");
  return s;
}

int webmail_limit(Conn& c, const char* key, int fallback) {
  nlohmann::json cfg = setting_get(c, "webmail_config", nlohmann::json::object());
  if (!cfg.is_object() || !cfg.contains("genel") || !cfg["genel"].is_object()) return fallback;
  auto& g = cfg["genel"];
  if (!g.contains(key) || !g[key].is_number_integer()) return fallback;
  int n = g[key].get<int>();
  return n >= 1 && n <= 1000 ? n : fallback;
}

}  // namespace ov
