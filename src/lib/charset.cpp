#include "orvane/utf8.h"
#include "lib/charset.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "lib/credential_store.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define ORVANE_HAVE_ICONV 1
#endif

namespace orvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";


// Works on ASCII letters alone, whatever the locale: under Turkish rules "I" would not become "i"
// and labels such as "ISO-8859-9" would fail to match.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim_http(std::string_view s) {
  while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
  return s;
}

#ifdef ORVANE_HAVE_ICONV
// Decodes with the C library's converter; unconvertible bytes become U+FFFD.
std::optional<std::string> iconv_decode(std::string_view bytes, const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // The converter does not know this encoding; nullopt lets decode_body fall back to UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2);
  std::array<char, 4096> buf{};
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* o = buf.data();
    size_t o_left = buf.size();
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    // iconv may have written part of the output before it stopped, so whatever is in the buffer is
    // kept before the result is examined.
    out.append(buf.data(), buf.size() - o_left);
    if (r != static_cast<size_t>(-1)) continue;
    // The output buffer was full. iconv has already advanced in and in_left past what it
    // converted, so the next round resumes there with an empty buffer.
    if (errno == E2BIG) continue;
    out.append(kReplacement);
    if (errno == EILSEQ) {
      // Skip a single byte and try again from the next one, so that valid text after the damage is
      // still decoded. The call with null arguments puts a stateful encoding such as ISO-2022-JP
      // back in its initial state.
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // EINVAL: an incomplete sequence at the end
    }
  }
  char* o = buf.data();
  size_t o_left = buf.size();
  // With no input, this call flushes what the converter may still hold back; without it the last
  // character could be lost.
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf.data(), buf.size() - o_left);
  iconv_close(cd);
  return out;
}
#endif

// One row maps a label to its canonical name. Labels must be written in lower case, because
// encoding_for_label lowers its input and then compares exactly.
struct Label {
  const char* label;
  const char* name;
};

// Labels of the multi-byte and other encodings; the ISO 8859 and windows-125x
// families are recognised by pattern below.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"}, {"iso-ir-100", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"}, {"l1", "windows-1252"}, {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"}, {"iso_8859-2:1987", "ISO-8859-2"},
    {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin5", "windows-1254"}, {"iso-ir-148", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"}, {"latin5", "windows-1254"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-ir-144", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"}, {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"}, {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"}, {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
};

// The C library's name for an encoding of the standard.
std::string converter_name(const std::string& name) {
  if (name == "windows-874") return "CP874";
  if (name == "macintosh") return "MACINTOSH";
  if (name == "x-mac-cyrillic") return "MAC-CYRILLIC";
  // CP932, and CP949 below, are the Windows supersets of Shift_JIS and EUC-KR, so vendor extension
  // characters decode as well.
  if (name == "Shift_JIS") return "CP932";
  if (name == "EUC-KR") return "CP949";
  if (name == "Big5") return "BIG5-HKSCS";
  // The two names differ in text direction only; the byte values map to the same characters.
  if (name == "ISO-8859-8-I") return "ISO-8859-8";
  // "windows-1254" becomes "CP1254". Names not handled here, such as "KOI8-R", are passed to iconv
  // unchanged.
  if (name.rfind("windows-", 0) == 0) return "CP" + name.substr(8);
  return name;
}

}  // namespace

std::size_t utf16_byte_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is counted byte by byte, which keeps i within the
    // string.
    if (i + len > s.size()) len = 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units * 2;
}

std::string utf8_sanitize(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  const std::size_t n = b.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    // The range allowed for the first continuation byte. Narrowing it after certain lead bytes
    // rules out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4); later
    // continuation bytes may be anything from 80 to BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // A stray continuation byte, or a byte that cannot begin a sequence: C0, C1 and F5 to FF.
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < n) {
      unsigned char d = byte(j);
      unsigned char l = got == 0 ? lo : 0x80, h = got == 0 ? hi : 0xBF;
      if (d < l || d > h) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(b.substr(i, j - i));
    } else {
      out.append(kReplacement);  // the maximal subpart becomes one U+FFFD
    }
    // j stands on the first byte that did not fit, which is examined again as a possible start. In
    // E2 82 41 the first two bytes give one U+FFFD and 41 survives as "A". Since j is at least i +
    // 1, the loop always advances.
    i = j;
  }
  return out;
}

std::string utf16_to_utf8(std::string_view b, bool be) {
  std::string out;
  out.reserve(b.size());
  auto unit = [&](std::size_t k) -> std::uint32_t {
    auto x = static_cast<unsigned char>(b[k]), y = static_cast<unsigned char>(b[k + 1]);
    return be ? (x << 8 | y) : (y << 8 | x);
  };
  std::size_t i = 0;
  while (i + 1 < b.size()) {
    std::uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < b.size()) {
        std::uint32_t v = unit(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          i += 2;
          // Each half carries ten bits above the 0x10000 base. D83D DE00 gives 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          continue;
        }
      }
      // A high surrogate without its partner. i has moved past this unit only, so the following
      // unit is still decoded in its own right.
      out.append(kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out.append(kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  if (i < b.size()) out.append(kReplacement);
  return out;
}

std::string content_type_essence(std::string_view ct) { return ascii_lower(trim_http(ct.substr(0, ct.find(';')))); }

std::optional<std::string> content_type_charset(std::string_view ct) {
  auto semi = ct.find(';');
  while (semi != std::string_view::npos) {
    ct.remove_prefix(semi + 1);
    // semi is moved on before any continue, so skipping a parameter still reaches the next one.
    // For the last parameter it is npos and substr takes the rest. The first charset parameter
    // wins.
    semi = ct.find(';');
    std::string_view param = trim_http(ct.substr(0, semi));
    auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (ascii_lower(trim_http(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trim_http(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

// Surrounding whitespace and case are ignored. The table is tried first, then the patterns for the
// two numbered families; an empty label matches nothing.
std::optional<std::string> encoding_for_label(std::string_view label_in) {
  std::string label = ascii_lower(trim_http(label_in));
  for (const auto& l : kLabels) {
    if (label == l.label) return std::string(l.name);
  }
  // windows-1250 … windows-1258, also as cp125x and x-cp125x.
  for (std::string_view prefix : {"windows-", "x-cp", "cp"}) {
    // The exact length leaves four characters after the prefix, so comparing them as strings
    // orders them like numbers: "x-cp1254" leaves "1254" and returns "windows-1254".
    if (label.size() == prefix.size() + 4 && label.rfind(prefix, 0) == 0) {
      std::string num = label.substr(prefix.size());
      if (num >= "1250" && num <= "1258" && num.substr(0, 3) == "125") return "windows-" + num;
    }
  }
  // ISO 8859 parts known to the standard, in their label spellings.
  static constexpr int kParts[] = {2, 3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16};
  // Parts 1, 9 and 11 are absent from the list because they map to Windows code pages: 1 and 9
  // below, 11 as windows-874 in the table.
  for (int part : kParts) {
    std::string p = std::to_string(part);
    for (const std::string& form : {"iso-8859-" + p, "iso8859-" + p, "iso8859" + p, "iso_8859-" + p}) {
      if (label == form) return "ISO-8859-" + p;
    }
  }
  for (const char* form : {"iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1"}) {
    // The Encoding Standard reads Latin-1 labels as windows-1252, so byte 80 becomes the euro sign
    // instead of a control character.
    if (label == form) return "windows-1252";
  }
  for (const char* form : {"iso-8859-9", "iso8859-9", "iso88599", "iso_8859-9"}) {
    if (label == form) return "windows-1254";
  }
  return std::nullopt;
}

std::string decode_body(std::string_view bytes, std::string_view content_type) {
  // The marks are tested before the label, so a body that starts with one is decoded by it even
  // when the header names another charset.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return utf8_sanitize(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return utf16_to_utf8(bytes.substr(2), true);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return utf16_to_utf8(bytes.substr(2), false);
  std::string name = "UTF-8";
  if (auto cs = content_type_charset(content_type)) {
    if (auto enc = encoding_for_label(*cs)) name = *enc;
  }
  if (name == "UTF-8") return utf8_sanitize(bytes);
  if (name == "UTF-16LE") return utf16_to_utf8(bytes, false);
  if (name == "UTF-16BE") return utf16_to_utf8(bytes, true);
  // Labels such as "iso-2022-kr" stand for encodings the standard refuses to decode: a non-empty
  // body becomes a single U+FFFD, whatever its length.
  if (name == "replacement") return bytes.empty() ? std::string() : std::string(kReplacement);
#ifdef ORVANE_HAVE_ICONV
  if (auto s = iconv_decode(bytes, converter_name(name))) return *s;
#endif
  // Reached when iconv is not available or does not offer the encoding. ASCII text still comes
  // through intact; other bytes may turn into U+FFFD.
  return utf8_sanitize(bytes);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (ascii_lower(s[i]) != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace orvane
