/*
 * Pins both link rules at their edges: the scheme, the shortest length, the size limit, and bytes
 * that are invalid UTF-8 or stand for control characters.
 */
#include "lib/links.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(ExternalLinks, OpenExternalRule) {
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"http://a", false},          // "http://" and one more character
      {"http://ab", true},
      {"https://", false},
      {"https://x", true},
      {"HTTPS://Example.com/Yol", true},
      {"mailto:a", true},
      {"mailto:", false},
      {"MAILTO:a@b.c", true},
      {"https://example.com/a b", false},
      {"https://example.com/\t", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc2\x85", false},  // U+0085
      {"https://örnek.com.tr/ğ", true},
      {"https://example.com/\xc0\xaf", false},  // overlong
      {"https://example.com/\xff", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"tel:+905551112233", false},
      {"https://x/" + std::string(4086, 'a'), true},
      {"https://x/" + std::string(4087, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(external_url_ok(c.url), c.ok) << c.url;
}

TEST(ExternalLinks, ClickedLinks) {
  EXPECT_TRUE(clicked_link_ok("tel:+905551112233"));
  EXPECT_TRUE(clicked_link_ok("https://example.com/"));
  EXPECT_FALSE(clicked_link_ok("tel:"));
  EXPECT_FALSE(clicked_link_ok("ftp://example.com/"));
  EXPECT_FALSE(clicked_link_ok("https://example.com/\n"));
}

}  // namespace
}  // namespace orvane
