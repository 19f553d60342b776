#include "util/text.h"

#include "orvane/versions.h"

#include <sodium.h>

#include <cctype>

namespace ov {

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Bytes outside A-Z stay as they are, so UTF-8 sequences survive and the result doesn't depend on
// the locale.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns the length of the valid sequence starting at i, or 0.
static size_t utf8_seq(std::string_view s, size_t i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = u(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // The lead byte gives the sequence length and the top bits of the code point. A continuation
  // byte or 0xF8 and above can't start a sequence.
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (u(i + k) & 0x3F);
  }
  // Overlong forms are refused: C0 AF would decode to 0x2F, which fits in one byte, so it isn't
  // valid as two.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  // Surrogates and values beyond the last Unicode code point are not characters, even when their
  // bytes are well formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_seq(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_seq(s, i);
    // Only one byte is skipped per failure, so a valid character right after a bad byte is kept. A
    // three-byte sequence cut to its first two bytes becomes two U+FFFD.
    if (!n) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool has_control_chars(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080-U+009F are C2 80 - C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0 &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  // Each code point has exactly one byte that isn't of the form 10xxxxxx, so counting those bytes
  // counts code points.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string utf8_truncate(std::string_view s, size_t n) {
  size_t count = 0, i = 0;
  for (; i < s.size(); ++i) {
    // The cut is made only when the next lead byte would exceed n, so trailing continuation bytes
    // stay with their character: "çay" with n = 1 stops at index 2 and returns both bytes of "ç".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return std::string(s.substr(0, i));
}

std::string hex_encode(std::string_view bytes) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte here and the pop_back()
  // after it.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  out.pop_back();
  return out;
}

static std::string b64(std::string_view bytes, int variant) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  // The length libsodium reports includes the terminating NUL, which must not stay in the string.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  return b64(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}
std::string base64_encode(std::string_view bytes) { return b64(bytes, sodium_base64_VARIANT_ORIGINAL); }

// Spaces, tabs and line breaks are skipped, so wrapped text decodes; padding is required. The
// output buffer is as long as the text, which is always enough because decoding shrinks it.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \r\n\t", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Stricter than base64_decode(): no characters are skipped, so whitespace or a '=' makes it fail.
std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

bool is_account_id(std::string_view s) {
  if (s.size() < 8 || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

bool looks_like_address(std::string_view s) {
  if (s.size() < 3 || s.size() > 254) return false;
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos)
    return false;
  auto dom = s.substr(at + 1);
  auto dot = dom.find('.');
  // Refuses a domain without a dot, one that starts with a dot and one whose first dot is its last
  // character, such as "a@b.".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= dom.size()) return false;
  for (unsigned char c : s)
    if (c <= 32 || c == 127 || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
        c == ';' || c == ':' || c == '"' || c == '\\')
      return false;
  return true;
}

std::string domain_of(std::string_view address) {
  auto at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  return lower_ascii(address.substr(at + 1));
}

int compare_versions(std::string_view a, std::string_view b) { return orvane::compare_versions(a, b); }

// Empty parts are kept: "a..b" gives three parts, and an empty input gives one empty part, so the
// result is never empty.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    auto p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

std::string percent_encode(std::string_view s, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                 ch == '.' || ch == '_' || ch == '~' || keep.find(static_cast<char>(ch)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hexv = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied as it is, and '+' is not turned into a
    // space. The result is raw bytes and may be invalid UTF-8.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hexv(s[i + 1]), l = hexv(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace ov

namespace ov {

namespace {

// Lower-cases ASCII and replaces each sequence found in `map` (tried at a
// byte >= 0x80 and at the bytes in `also`) by its replacement; other bytes stay.
template <class Map>
std::string fold_by_table(std::string_view s, const Map& map, std::string_view also = {}) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x80 || also.find(s[i]) != std::string_view::npos) {
      bool done = false;
      // The first matching entry wins. compare() clips at the end of s, so a sequence cut off
      // there simply doesn't match and its bytes are copied.
      for (auto& [from, to] : map) {
        size_t n = std::char_traits<char>::length(from);
        if (s.compare(i, n, from) == 0) {
          out += to;
          i += n;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : static_cast<char>(ch);
    ++i;
  }
  return out;
}

}  // namespace

// The dotless ı becomes "h" plus 0x7f instead of "i" plus 0x7f, which puts it after every "h" word
// and before "i", as in the Turkish alphabet. 0x7f is above all ASCII letters, so "ç" sorts after
// "cz" but before "d".
std::string turkish_sort_key(std::string_view s) {
  // Letters map to lower-case ASCII; Turkish letters sort right after their base letter
  // ("c" < "ç" < "d"), so they become the base letter followed by 0x7f.
  static const std::pair<const char*, const char*> map[] = {
      {"ç", "c\x7f"}, {"Ç", "c\x7f"}, {"ğ", "g\x7f"}, {"Ğ", "g\x7f"}, {"ı", "h\x7f"}, {"I", "h\x7f"},
      {"İ", "i"},     {"ö", "o\x7f"}, {"Ö", "o\x7f"}, {"ş", "s\x7f"}, {"Ş", "s\x7f"}, {"ü", "u\x7f"},
      {"Ü", "u\x7f"}, {"â", "a"},     {"Â", "a"},     {"î", "i"},     {"Î", "i"},     {"û", "u"},
      {"Û", "u"},     {"é", "e"},     {"É", "e"},     {"è", "e"},     {"ä", "a"},     {"á", "a"}};
  // "I" is looked up too: it is the capital of the dotless ı.
  return fold_by_table(s, map, "I");
}

std::string subject_sort_key(std::string_view subject) {
  std::string s = trim(subject);
  // Repeats until a whole round strips nothing, so prefixes may be stacked in any order: "Fwd: Re:
  // Ynt: Plan" loses "Fwd:" in the first round, "Re:" and "Ynt:" in the second, and ends as
  // "plan". Each strip shortens s, so the loop ends.
  for (bool again = true; again;) {
    again = false;
    for (const char* p : {"re:", "fwd:", "fw:", "ynt:", "ilt:", "aw:", "wg:", "tr:"}) {
      // Taken anew for each prefix because s may just have been cut. Eight bytes cover the longest
      // prefix in the list.
      std::string l = lower_ascii(s.substr(0, 8));
      size_t n = std::char_traits<char>::length(p);
      if (l.compare(0, n, p) == 0) {
        s = trim(s.substr(n));
        again = true;
      }
    }
    // lower_ascii() leaves the bytes of "İ" alone, so this spelling can't match "ilt:" above.
    if (s.rfind("İLT:", 0) == 0) {
      s = trim(s.substr(std::char_traits<char>::length("İLT:")));
      again = true;
    }
  }
  return turkish_sort_key(s);
}

// For matching, not for ordering: unlike turkish_sort_key(), ı ends as a plain "i" and accented
// letters in the table lose their mark entirely. Plain "I" needs no entry, as the ASCII
// lower-casing handles it.
std::string fold_turkish(std::string_view s) {
  // Both I and İ fold to "i", so the Turkish dotted/dotless pairs need no locale.
  static const std::pair<const char*, char> map[] = {
      {"ç", 'c'}, {"Ç", 'c'}, {"ğ", 'g'}, {"Ğ", 'g'}, {"ı", 'i'}, {"İ", 'i'}, {"ö", 'o'}, {"Ö", 'o'},
      {"ş", 's'}, {"Ş", 's'}, {"ü", 'u'}, {"Ü", 'u'}, {"â", 'a'}, {"Â", 'a'}, {"î", 'i'}, {"Î", 'i'},
      {"û", 'u'}, {"Û", 'u'}, {"é", 'e'}, {"É", 'e'}, {"è", 'e'}, {"È", 'e'}, {"ê", 'e'}, {"ë", 'e'},
      {"á", 'a'}, {"à", 'a'}, {"ä", 'a'}, {"Ä", 'a'}, {"å", 'a'}, {"ã", 'a'}, {"í", 'i'}, {"ì", 'i'},
      {"ï", 'i'}, {"ó", 'o'}, {"ò", 'o'}, {"ô", 'o'}, {"õ", 'o'}, {"ú", 'u'}, {"ù", 'u'}, {"ñ", 'n'},
      {"Ñ", 'n'}, {"ý", 'y'}, {"ÿ", 'y'}};
  return fold_by_table(s, map);
}

}  // namespace ov
