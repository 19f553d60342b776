#include "lib/path_rules.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct PathCase {
  std::string path;
  bool allowed;
};

TEST(PathRules, AllowedAndRefusedPaths) {
  const std::string long_ok = "/v1/" + std::string(2044, 'a');
  const std::string too_long = "/v1/" + std::string(2045, 'a');
  const PathCase cases[] = {
      {"/v1/", true},
      {"/v1", false},                      // shorter than 4 bytes... and no prefix
      {long_ok, true},                     // exactly 2048 bytes
      {too_long, false},                   // 2049
      {"/V1/accounts", false},             // prefix compared exactly
      {"v1/accounts", false},
      {"/v2/accounts", false},
      {"/v1/accounts/abc-DEF_1.2/messages?folder=inbox&cursor=x%3Dy", true},
      {"/v1/a/../b", false},
      {"/v1/a//b", false},
      {"/v1/a%2Fb", false},                // encoded slash in any case
      {"/v1/a%2fb", false},
      {"/v1/a%2Eb", false},
      {"/v1/a%5Cb", false},
      {"/v1/a%00b", false},
      {"/v1/search?q=a%2Fb%2e%5C%00", true},  // the same sequences after '?' are fine
      {"/v1/search?q=..", true},
      {"/v1/search?q=a b", false},         // space in the query
      {"/v1/search?q=a+b", true},          // plus in its place
      {"/v1/search?q=*~-._", true},
      {"/v1/search?q=a?b", false},         // a second '?'
      {"/v1/search?q=a#b", false},
      {"/v1/a#b", false},
      {"/v1/a:b", false},
      {"/v1/a@b", false},
      {"/v1/a b", false},
      {"/v1/a~b", false},                  // '~' only after '?'
      {"/v1/a&b", false},
      {"/v1/\xC3\xA7", false},             // non-ASCII letter
      {"/v1/a\\b", false},
      {"/v1/a?", true},                    // empty query
      {"/v1/search?q=%C3%A7", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_allowed(c.path), c.allowed) << c.path.substr(0, 60);
  }
}

TEST(PathRules, PathPartIsBeforeFirstQuestionMark) {
  EXPECT_EQ(path_part("/v1/accounts?x=1?y"), "/v1/accounts");
  EXPECT_EQ(path_part("/v1/accounts"), "/v1/accounts");
}

TEST(PathRules, OriginOfServiceUrl) {
  EXPECT_EQ(service_origin("https://api.orvane.example/v1/"), "https://api.orvane.example");
  EXPECT_EQ(service_origin("https://127.0.0.1:8443/v1/"), "https://127.0.0.1:8443");
  EXPECT_EQ(service_origin("https://user:pw@host.example/v1/?a#b"), "https://host.example");
  EXPECT_EQ(service_origin("http://127.0.0.1/v1/"), std::nullopt);
  EXPECT_EQ(service_origin("not a url"), std::nullopt);
}

TEST(PathRules, UrlStaysOnOriginUnderV1) {
  const std::string origin = "https://127.0.0.1:8443";
  EXPECT_EQ(build_service_url(origin, "/v1/accounts?x=1"), "https://127.0.0.1:8443/v1/accounts?x=1");
  EXPECT_EQ(build_service_url(origin, "/v1/live"), "https://127.0.0.1:8443/v1/live");
  // Dot segments that survive the character rules are still resolved by the
  // parser; the result must stay under /v1/.
  EXPECT_EQ(build_service_url(origin, "/v1/."), "https://127.0.0.1:8443/v1/");
  EXPECT_EQ(build_service_url(origin, "/v1/./a"), "https://127.0.0.1:8443/v1/a");
  EXPECT_EQ(build_service_url(origin, "/v1/../x"), std::nullopt);
  EXPECT_EQ(build_service_url(origin, "/V1/x"), std::nullopt);
}

}  // namespace
}  // namespace orvane
