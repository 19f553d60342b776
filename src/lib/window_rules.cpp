/*
 * Checks the text arguments for mail windows, encodes text for a page address and settles compose
 * window sizes, all without shared state.
 */
#include "lib/window_rules.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
// Compares ASCII ranges directly, so the locale has no effect and bytes of non-ASCII letters fail.
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool valid_message_ref(std::string_view q) {
  if (q.empty() || q.size() > 1200) return false;
  return std::all_of(q.begin(), q.end(), [](char c) { return alnum(c) || c == '%' || c == '|' || c == '.' || c == '_' || c == '-'; });
}

bool valid_compose_token(std::string_view t) {
  return t.size() >= 16 && t.size() <= 64 && std::all_of(t.begin(), t.end(), alnum);
}

std::string percent_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned matters here: a negative char would give a negative index into hex.
  for (unsigned char c : s) {
    if (alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::pair<int, int> compose_window_size(std::optional<double> width, std::optional<double> height) {
  // NaN must be replaced before clamping, since clamp would pass it through to lround.
  double w = width && std::isfinite(*width) ? *width : 900.0;
  double h = height && std::isfinite(*height) ? *height : 780.0;
  w = std::clamp(w, 520.0, 3000.0);
  h = std::clamp(h, 420.0, 2000.0);
  return {static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

}  // namespace orvane
