/*
 * Checks the conversion of received bytes to UTF-8, from whole bodies down to single malformed
 * sequences, and the UTF-16 length count. Inputs and expected results are mostly spelled as byte
 * escapes, so the outcome does not depend on the encoding of the source; two small helpers build
 * the UTF-16 bodies.
 */
#include "lib/charset.h"

#include <gtest/gtest.h>

#include "lib/credential_store.h"

namespace orvane {
namespace {

// Writes the low byte of each unit first, whatever the byte order of the machine. A char16_t
// outside the basic plane arrives as two units, so surrogate pairs need no special care.
std::string utf16le(const std::u16string& s, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
std::string utf16be(const std::u16string& s, bool bom) {
  std::string out = bom ? "\xFE\xFF" : "";
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Charset, DecodesBodiesByBomAndLabel) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string content_type;
    std::string text;
  };
  // Some literals are split so that a hex escape does not swallow the next letter: "\xFF" "b" is
  // two bytes. The odd trailing byte case gives its length, 5, because the text contains a zero
  // byte that would otherwise end it.
  const Case cases[] = {
      {"utf-8 default", "{\"a\":\"\xC3\xA7\"}", "application/json", "{\"a\":\"\xC3\xA7\"}"},
      {"utf-8 BOM removed", "\xEF\xBB\xBF{}", "application/json", "{}"},
      {"utf-16le BOM beats label", utf16le(u"{\"\u00e7\"}", true), "application/json; charset=iso-8859-9",
       "{\"\xC3\xA7\"}"},
      {"utf-16be BOM", utf16be(u"[1]", true), "", "[1]"},
      {"utf-16 label is little endian", utf16le(u"[2]", false), "application/json; charset=utf-16", "[2]"},
      {"utf-16be label", utf16be(u"[3]", false), "application/json;charset=\"UTF-16BE\"", "[3]"},
      {"latin1 is windows-1252", "\x80", "text/plain; charset=latin1", "\xE2\x82\xAC"},
      {"windows-1254 Turkish", "\xF0\xFE\xDD", "text/plain; Charset=windows-1254", "\xC4\x9F\xC5\x9F\xC4\xB0"},
      {"iso-8859-9 is windows-1254", "\xFD", "text/plain; charset=ISO-8859-9", "\xC4\xB1"},
      {"unknown label gives utf-8", "ok\xC3\xA7", "text/plain; charset=x-nonsense", "ok\xC3\xA7"},
      {"invalid utf-8 replaced", "a\xFF" "b\xE2\x82", "", "a" + kFFFD + "b" + kFFFD},
      {"lone surrogate", utf16le(std::u16string(1, char16_t(0xD800)) + u"x", true), "", kFFFD + "x"},
      {"odd trailing byte", std::string("\xFF\xFE" "a\x00" "b", 5), "", "a" + kFFFD},
      {"surrogate pair", utf16le(u"\U0001F600", true), "", "\xF0\x9F\x98\x80"},
      {"empty", "", "application/json", ""},
  };
  for (const auto& c : cases) {
    // The case name is printed on failure, since the loop shares one line for all cases.
    EXPECT_EQ(decode_body(c.bytes, c.content_type), c.text) << c.name;
  }
}

TEST(Charset, Utf8SanitizeReplacesMaximalSubparts) {
  // Overlong, surrogate, beyond U+10FFFF, truncated: as the Encoding Standard counts them.
  EXPECT_EQ(utf8_sanitize("\xC0\xAF"), kFFFD + kFFFD);
  // A0 is not allowed after ED, so ED is replaced alone, and A0 and 80 then count as stray
  // continuation bytes: three replacements.
  EXPECT_EQ(utf8_sanitize("\xED\xA0\x80"), kFFFD + kFFFD + kFFFD);
  EXPECT_EQ(utf8_sanitize("\xF4\x90\x80\x80"), kFFFD + kFFFD + kFFFD + kFFFD);
  // These three bytes are a valid beginning of a four-byte sequence, so together they give one
  // replacement.
  EXPECT_EQ(utf8_sanitize("\xF0\x9F\x98"), kFFFD);
  EXPECT_EQ(utf8_sanitize("\xE2\x82" "A"), kFFFD + "A");
  EXPECT_EQ(utf8_sanitize("\xC4\x9F"), "\xC4\x9F");
}

TEST(Charset, CharsetParameter) {
  EXPECT_EQ(content_type_charset("application/json"), std::nullopt);
  EXPECT_EQ(content_type_charset("application/json; x=1; charset=utf-8"), "utf-8");
  // Covers an upper-case parameter name, a space after the equals sign, and quotes that must be
  // removed.
  EXPECT_EQ(content_type_charset("text/plain;CHARSET= \"koi8-r\" "), "koi8-r");
}

TEST(Charset, Utf16ByteLengthForStoreLimit) {
  EXPECT_EQ(utf16_byte_length("abc"), 6u);
  EXPECT_EQ(utf16_byte_length("\xC3\xA7"), 2u);          // one unit
  EXPECT_EQ(utf16_byte_length("\xF0\x9F\x98\x80"), 4u);  // surrogate pair
}

}  // namespace
}  // namespace orvane
