/*
 * Decides whether an address may go to the system's handler. Both link rules first run the same
 * scan, which decodes the text as UTF-8 and refuses spaces and control characters, and then
 * compare the scheme without regard to case.
 */
#include "lib/links.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace orvane {

bool clean_external_text(std::string_view s) {
  if (s.size() > 4096) return false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by n: the bytes C0 AF decode to 0x2F,
    // below the 0x80 that a two-byte form needs, so they are refused.
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;  // overlong or invalid
    if (cp < 0x21 || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += n;
  }
  return true;
}

namespace {
// Only s is lowered, so prefix must be given in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}
}  // namespace

bool external_url_ok(std::string_view url) {
  if (!clean_external_text(url)) return false;
  if ((starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://")) && url.size() > 8) return true;
  return starts_with_nocase(url, "mailto:") && url.size() >= 8;
}

bool clicked_link_ok(std::string_view url) {
  if (!clean_external_text(url)) return false;
  for (std::string_view p : {"http://", "https://", "mailto:", "tel:"}) {
    if (starts_with_nocase(url, p) && url.size() > p.size()) return true;
  }
  return false;
}

}  // namespace orvane
