/*
 * Runs one table of addresses through nav_allowed under two sets of origins, then checks the parts
 * parse_url returns. Each row states both expected answers, so a rule that leaks from one set into
 * the other shows up.
 */
#include "lib/nav_guard.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(NavGuard, OnlyOwnPagesAndAbout) {
  // gtk knows only a page scheme and web only an http host, so apart from about: no address is
  // allowed by both.
  NavOrigins gtk{{}, "orvane", "localhost"};
  NavOrigins web{{"127.0.0.1"}, "", ""};
  struct Case {
    const char* url;
    bool gtk_allowed;
    bool web_allowed;
  } cases[] = {
      {"orvane://localhost/index.html", true, false},
      {"orvane://localhost/index.html?msg=a%7Cb", true, false},
      {"ORVANE://localhost/", true, false},  // schemes compare in lower case
      {"orvane://LOCALHOST/", true, false},
      {"orvane://localhost.evil.example/", false, false},
      {"orvane://evil.example/", false, false},
      {"orvane:///index.html", false, false},
      {"about:blank", true, true},
      {"about:srcdoc", true, true},
      {"https://example.com/", false, false},
      {"http://localhost/", false, false},
      {"http://127.0.0.1:5173/w/main/x/index.html", false, true},
      {"http://127.0.0.1.evil.example/", false, false},
      {"http://user@127.0.0.1/", false, true},
      {"http://127.0.0.1@evil.example/", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"blob:orvane://localhost/123", true, false},  // made by the program's own page
      {"BLOB:orvane://localhost/5c1e", true, false},
      {"blob:http://127.0.0.1:5173/5c1e", false, true},
      {"blob:https://example.com/5c1e", false, false},
      {"blob:orvane://evil.example/5c1e", false, false},
      {"blob:null/5c1e", false, false},  // made by a sandboxed frame
      {"blob:about:blank", false, false},
      {"blob:blob:orvane://localhost/1", false, false},
      {"blob:", false, false},
      {"mailto:a@b.c", false, false},
      {"", false, false},
      {"not a url", false, false},
  };
  for (const auto& c : cases) {
    // The message names the origin set and the address, since one loop covers the whole table.
    EXPECT_EQ(nav_allowed(c.url, gtk), c.gtk_allowed) << "gtk " << c.url;
    EXPECT_EQ(nav_allowed(c.url, web), c.web_allowed) << "web " << c.url;
  }
}

TEST(ParseUrl, Parts) {
  // Scheme and host come out in lower case, the user info is dropped, and the rest keeps its query
  // and fragment.
  auto p = parse_url("HTTPS://User:pw@Example.COM:8443/a/b?c#d");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "https");
  EXPECT_EQ(p->host, "example.com");
  EXPECT_EQ(p->port, 8443);
  EXPECT_EQ(p->rest, "/a/b?c#d");
  auto v6 = parse_url("http://[::1]:80/");
  ASSERT_TRUE(v6);
  // The brackets stay part of the host.
  EXPECT_EQ(v6->host, "[::1]");
  // 99999 is above the highest port, 65535; the next address fails because a scheme must start
  // with a letter.
  EXPECT_FALSE(parse_url("http://h:99999/"));
  EXPECT_FALSE(parse_url("1http://h/"));
}

}  // namespace
}  // namespace orvane
