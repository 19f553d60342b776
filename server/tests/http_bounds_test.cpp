// Hostile input over real TLS: nesting, declared sizes, names with control characters,
// attachment names, and how long a device session lives.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// {"ui": {"k": [[...]]}}: the array nests `levels` deep, the whole body two more.
std::string nested_prefs(int levels) {
  return "{\"ui\":{\"k\":" + std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']') + "}}";
}

class BoundsTest : public ovt::TwoAccountsTest {
 protected:
  ovt::Reply put_prefs(const std::string& body) {
    return srv->api_text("PUT", "/v1/accounts/" + id + "/user-prefs", body, token, "en");
  }
};

TEST_F(BoundsTest, JsonBodiesNestAtMostSixtyFourLevels) {
  // 100 000 levels used to end the process; 50 000 were stored and served back.
  for (int levels : {100000, 50000, 63}) {
    auto r = put_prefs(nested_prefs(levels));
    EXPECT_EQ(r.status, 400) << levels << ": " << r.raw.substr(0, 200);
    EXPECT_EQ(r.body["error"], "JSON can be nested at most 64 levels deep.") << levels;
  }
  EXPECT_EQ(call("GET", "/user-prefs").body["ui"].contains("k"), false);
  // Exactly at the limit is read, kept and served back.
  auto ok = put_prefs(nested_prefs(62));
  ASSERT_EQ(ok.status, 200) << ok.raw.substr(0, 200);
  EXPECT_EQ(call("GET", "/user-prefs").body["ui"]["k"].dump(), std::string(62, '[') + std::string(62, ']'));
  // Every body goes through the same reader, signed in or not.
  auto deep = "{\"email\":" + std::string(70, '[') + std::string(70, ']') + "}";
  EXPECT_EQ(srv->api_text("POST", "/v1/accounts", deep, "", "en").status, 400);
  EXPECT_EQ(srv->api_text("POST", "/v1/auth/check-domain", "{\"email\":", "", "en").body["code"], "bad_json");
}

TEST_F(BoundsTest, AnOverLargeDeclaredBodyIsRefusedAtOnce) {
  // Before, the server read (and threw away) a terabyte before it answered; the client waited.
  std::string req = "PUT /v1/accounts/" + id + "/user-prefs HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
                    "\r\nContent-Type: application/json\r\nAccept-Language: en\r\nContent-Length: 1000000000000\r\n\r\n{";
  std::string got = srv->raw_exchange(req, std::chrono::seconds(5));
  EXPECT_EQ(got.rfind("HTTP/1.1 413", 0), 0u) << got;
  EXPECT_NE(got.find("\"code\":\"too_large\""), std::string::npos) << got;
  std::string bogus = "POST /v1/health HTTP/1.1\r\nHost: localhost\r\nContent-Length: -5\r\n\r\n";
  EXPECT_EQ(srv->raw_exchange(bogus, std::chrono::seconds(5)).rfind("HTTP/1.1 400", 0), 0u);
  // A body within the limit is still read.
  EXPECT_EQ(put_prefs("{\"welcomeSeen\":true}").status, 200);
}

TEST_F(BoundsTest, StoredNamesRefuseControlCharacters) {
  ASSERT_EQ(call("PATCH", "", json{{"displayName", "Deniz Erdem"}}).status, 204);
  struct Case {
    const char* what;
    std::string method, path;
    json body;
  } cases[] = {
      {"display name with CR LF", "PATCH", "", {{"displayName", "Deniz\r\nX-Injected: yes"}}},
      {"display name with a tab", "PATCH", "", {{"displayName", "Deniz\tErdem"}}},
      {"display name with U+0085", "PATCH", "", {{"displayName", "Deniz\xc2\x85X"}}},
      {"label name", "PUT", "/user-prefs", {{"labels", {{{"id", "ab12cd34"}, {"name", "a\nb"}}}}}},
      {"saved search name", "PUT", "/user-prefs", {{"savedSearches", {{{"id", "s1"}, {"name", "a\rb"}}}}}},
      {"contact name", "POST", "/addressbook/contacts/quick", {{"address", "ayse@x.example"}, {"name", "Ayşe\r\nBcc: x@y"}}},
      {"folder name with U+009B", "POST", "/folders", {{"name", "Kay\xc2\x9bıt"}}},
  };
  for (auto& c : cases) {
    auto r = call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.raw;
  }
  EXPECT_EQ(call("PATCH", "", json{{"displayName", "Deniz\r\nX-Injected: yes"}}).body["error"],
            "'displayName' cannot contain control characters.");
  // Nothing was stored: the name is the one set first, and a sent From carries it.
  EXPECT_EQ(srv->api("GET", "/v1/accounts", std::nullopt, token).body[0]["displayName"], "Deniz Erdem");
  EXPECT_EQ(call("POST", "/addressbook/lookup", json{{"addresses", {"ayse@x.example"}}}).body["found"], json::object());
  auto folders = call("GET", "/folders").body;
  for (auto& f : folders) EXPECT_EQ(f["path"].get<std::string>().find("Kay"), std::string::npos) << f["path"];
  // Names beyond ASCII are fine.
  EXPECT_EQ(call("PATCH", "", json{{"displayName", "Şule Çağ"}}).status, 204);
}

TEST_F(BoundsTest, AttachmentDownloadsCarryACleanedName) {
  auto part = [](const std::string& disposition) {
    return "--M\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; " + disposition +
           "\r\nContent-Transfer-Encoding: base64\r\n\r\nSkFQCg==\r\n";
  };
  std::string raw =
      "From: a@x.example\r\nTo: deniz@orvane.test\r\nSubject: Ekler\r\nMessage-ID: <ekler@x>\r\n"
      "Date: Mon, 02 Mar 2026 10:00:00 +0300\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
      "--M\r\nContent-Type: text/plain\r\n\r\nEkler\r\n" +
      part("filename=\"../../etc/\\\"pass\\\"wd .\"") + part("filename*=UTF-8''Fatura%20A%C4%9Fustos%3F.pdf") +
      part("filename=\"CON.txt\"") + part("filename=\"\"") + "--M--\r\n";
  int64_t uid = srv->deliver("deniz@orvane.test", raw)["uid"];
  auto detail = call("GET", "/message?folder=inbox&uid=" + std::to_string(uid)).body;
  ASSERT_EQ(detail["attachments"].size(), 4u) << detail["attachments"];
  const char* expected[] = {
      "attachment; filename=\".._.._etc__pass_wd\"",
      "attachment; filename=\"Fatura A_ustos_.pdf\"; filename*=UTF-8''Fatura%20A%C4%9Fustos_.pdf",
      "attachment; filename=\"_CON.txt\"",
      "attachment; filename=\"ek\"",
  };
  for (size_t i = 0; i < 4; ++i) {
    // Read off the wire: httplib's client would percent-decode the header.
    int index = detail["attachments"][i]["index"];
    std::string got = srv->raw_exchange("GET /v1/accounts/" + id + "/attachment?folder=inbox&uid=" + std::to_string(uid) +
                                            "&index=" + std::to_string(index) + " HTTP/1.1\r\nHost: localhost\r\n"
                                            "Authorization: Bearer " + token + "\r\n\r\n",
                                        std::chrono::seconds(5));
    auto at = got.find("Content-Disposition: ");
    ASSERT_NE(at, std::string::npos) << got;
    EXPECT_EQ(got.substr(at + 21, got.find("\r\n", at) - at - 21), expected[i]) << detail["attachments"][i]["filename"];
  }
}

TEST_F(BoundsTest, DeviceSessionsEndAfterNinetyDaysUnused) {
  auto accounts = [&](const std::string& t) { return srv->api("GET", "/v1/accounts", std::nullopt, t); };
  const int64_t day = 24LL * 3600 * 1000;
  // Used every 60 days, Deniz's session lives on; Ekin's, untouched, ends.
  srv->advance_clock(60 * day);
  ASSERT_EQ(accounts(token).status, 200);
  srv->advance_clock(60 * day);
  EXPECT_EQ(accounts(token).status, 200);
  auto gone = accounts(ekin_token);
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.body["code"], "no_session");
  // 400 days on, nothing of it is left.
  srv->advance_clock(400 * day);
  EXPECT_EQ(accounts(token).body["code"], "no_session");
  EXPECT_EQ(srv->api("DELETE", "/v1/devices/me", std::nullopt, token).status, 401);
}

}  // namespace
