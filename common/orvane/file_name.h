#pragma once
// The file name proposed for a saved file, cleaned the same way wherever a name from outside
// (an attachment's own name, a name the page passes) becomes one: by the host before its save
// dialog, by the server before its download headers. Header-only so that both can use it.
//
// 1. Every character below U+0020, from U+007F to U+009F, and each of " * / : < > ? \ | becomes "_".
// 2. White space is trimmed at both ends, then dots and spaces are removed from the end.
// 3. Nothing left gives "ek".
// 4. A reserved device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9) before the first dot,
//    in any case, gets "_" in front of the whole name.
// 5. The first 180 characters are kept.
// Bytes that are not UTF-8 are read as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvane/utf8.h"

namespace orvane {

namespace file_name_detail {

inline std::u32string decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xc0) == 0x80;
      cp = (cp << 6) | (c & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters either.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= least[n] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    out.push_back(ok ? cp : U'\uFFFD');
    i += ok ? n : 1;
  }
  return out;
}

// Unicode White_Space; the control characters among them are already "_" when this is asked.
inline bool is_space(char32_t c) {
  return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

inline bool is_reserved(const std::u32string& name) {
  std::string stem;
  for (char32_t c : name) {
    if (c == U'.') break;
    if (c >= 0x80 || stem.size() > 4) return false;
    stem += static_cast<char>(c >= U'a' && c <= U'z' ? c - 32 : c);
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace file_name_detail

constexpr size_t kMaxFileNameChars = 180;

inline std::string clean_file_name(std::string_view proposed) {
  using namespace file_name_detail;
  std::u32string cs = decode(proposed);
  for (char32_t& c : cs) {
    bool forbidden = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    for (char32_t f : U"\"*/:<>?\\|") forbidden = forbidden || (f && c == f);
    if (forbidden) c = U'_';
  }
  size_t begin = 0, end = cs.size();
  while (begin < end && is_space(cs[begin])) ++begin;
  while (end > begin && is_space(cs[end - 1])) --end;
  while (end > begin && (cs[end - 1] == U' ' || cs[end - 1] == U'.')) --end;
  std::u32string name = cs.substr(begin, end - begin);
  if (name.empty()) name = U"ek";
  if (is_reserved(name)) name.insert(0, 1, U'_');
  if (name.size() > kMaxFileNameChars) name.resize(kMaxFileNameChars);
  std::string out;
  for (char32_t c : name) append_utf8(out, static_cast<std::uint32_t>(c));
  return out;
}

}  // namespace orvane
