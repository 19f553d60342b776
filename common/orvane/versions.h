#pragma once
// Release versions compared part by part ("1.0.9" < "1.0.50"; "1.0" equals "1.0.0"): each
// dot-separated part by the number it starts with. Header-only so that the host's updater and
// the server's version answers agree on what is newer.
#include <string_view>

namespace orvane {

inline int compare_versions(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& s) -> unsigned long long {
    unsigned long long x = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] != '.'; ++i) {
      if (s[i] < '0' || s[i] > '9') {
        while (i < s.size() && s[i] != '.') ++i;
        break;
      }
      if (x < 1000000000ULL) x = x * 10 + static_cast<unsigned>(s[i] - '0');
    }
    s.remove_prefix(i < s.size() ? i + 1 : i);
    return x;
  };
  while (!a.empty() || !b.empty()) {
    auto x = next(a), y = next(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace orvane
