// The VIP sender list over real TLS: normalising, refusing, de-duplicating, removing, keeping it
// per account and across restarts, counting the unread inbox mail of VIP senders and listing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Drives a live server over HTTPS and checks the VIP endpoints from the client's side. The tests
// change the list through call(), then compare the whole list, so an unwanted entry shows up as
// well as a missing one. The helper builds raw messages in which the From line is the part under
// test. The counting test feeds them in through the admin delivery endpoint and follows the unread
// figure as mail is read and a sender removed. A second account, reached with its own id and
// token, shows that lists and counts stay apart.
std::string mail(const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMessage-ID: <" + subject + "-" + std::to_string(rand()) +
         "@x>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMerhaba\r\n";
}

// Tests use call() with paths below the account, and srv->api() with the full /v1/accounts path
// when they must choose the account or the token themselves.
class VipApiTest : public ovt::TwoAccountsTest {
 protected:
  json list() { return call("GET", "/vip").body["vip"]; }
  // A reply without the field gives null, and get throws on null, so an error reply fails the test
  // instead of passing for a count of zero.
  int64_t unread() { return call("GET", "/vip/unread").body["unread"].get<int64_t>(); }
};

TEST_F(VipApiTest, EntriesAreTrimmedLowerCasedKeptOnceAndRemoved) {
  EXPECT_EQ(list(), json::array());
  EXPECT_EQ(call("POST", "/vip", json{{"address", "  Patron@VIP.Test\t"}}).status, 204);
  EXPECT_EQ(call("POST", "/vip", json{{"address", "@Firma.Example"}}).status, 204);
  EXPECT_EQ(call("POST", "/vip", json{{"address", "patron@vip.test"}}).status, 204);
  EXPECT_EQ(call("POST", "/vip", json{{"address", "@firma.example "}}).status, 204);
  // The domain entry comes first although it was added second, so clients do not get insertion
  // order. The outer parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(list(), (json{"@firma.example", "patron@vip.test"}));

  // Removal normalises the same way; removing what is not listed changes nothing.
  EXPECT_EQ(call("DELETE", "/vip?address=%20PATRON%40vip.test").status, 204);
  EXPECT_EQ(call("DELETE", "/vip?address=biri%40baska.example").status, 204);
  EXPECT_EQ(list(), (json{"@firma.example"}));

  // Each account has its own list, and no session reaches another account's list.
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/vip", std::nullopt, ekin_token).body["vip"], json::array());
  // The token is valid but belongs to the other account, hence 403; the request with an empty
  // token below gets 401.
  for (auto [method, path] : {std::pair<const char*, const char*>{"GET", "/vip"}, {"GET", "/vip/unread"}, {"DELETE", "/vip?address=%40firma.example"}}) {
    auto r = srv->api(method, "/v1/accounts/" + ekin_id + path, std::nullopt, token);
    EXPECT_EQ(r.status, 403) << method << " " << path;
  }
  EXPECT_EQ(srv->api("POST", "/v1/accounts/" + ekin_id + "/vip", json{{"address", "x@y.example"}}, token).status, 403);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + id + "/vip", std::nullopt, "").status, 401);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/vip", std::nullopt, ekin_token).body["vip"], json::array());

  // The list survives a restart.
  std::string dir = srv->data_dir();
  // The first server has to be gone before a second one opens the same data directory.
  ASSERT_EQ(srv->stop(), 0);
  ServerProcess again({}, {}, dir);
  // The token issued before the restart is used again, so the session has to outlive the process
  // too.
  EXPECT_EQ(again.api("GET", "/v1/accounts/" + id + "/vip", std::nullopt, token).body["vip"], (json{"@firma.example"}));
}

TEST_F(VipApiTest, BadEntriesAreRefusedWithATextAndChangeNothing) {
  // One good entry goes in first, so that the final check can tell an unchanged list from an
  // emptied one.
  ASSERT_EQ(call("POST", "/vip", json{{"address", "patron@vip.test"}}).status, 204);
  // Each body breaks one rule and the name tells which in a failure message. The too long address
  // has 250 + 10 = 260 characters.
  struct Case {
    const char* name;
    json body;
  } posts[] = {
      {"no address", json::object()},
      {"address null", {{"address", nullptr}}},
      {"address a number", {{"address", 7}}},
      {"address a list", {{"address", {"a@b.example"}}}},
      {"unknown field", {{"address", "a@b.example"}, {"name", "A"}}},
      {"empty", {{"address", ""}}},
      {"only spaces", {{"address", "   "}}},
      {"no at sign", {{"address", "patron.vip.test"}}},
      {"domain without a dot", {{"address", "patron@localhost"}}},
      {"at-domain without a dot", {{"address", "@localhost"}}},
      {"dot right after the at", {{"address", "a@.example"}}},
      {"ends in a dot", {{"address", "a@example."}}},
      {"nothing after the dot", {{"address", "@example."}}},
      {"bare at", {{"address", "@"}}},
      {"two at signs", {{"address", "a@b@c.example"}}},
      {"doubled at", {{"address", "@@c.example"}}},
      {"space inside", {{"address", "a b@c.example"}}},
      {"tab inside the domain", {{"address", "a@c.ex\tample"}}},
      {"newline inside", {{"address", "a@c.example\nb@d.example"}}},
      {"too long", {{"address", std::string(250, 'a') + "@b.example"}}},
  };
  for (auto& c : posts) {
    auto r = call("POST", "/vip", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    // The object check comes first because looking up a key in an array or a string would throw.
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string() && !r.body["error"].get<std::string>().empty()) << c.name;
  }
  // Sent as raw text because the first two are not JSON at all; the other two parse, but are not
  // objects.
  for (auto* raw : {"", "not json", "[\"a@b.example\"]", "\"a@b.example\""}) {
    auto cli = srv->client();
    auto r = cli->Post("/v1/accounts/" + id + "/vip", {{"Authorization", "Bearer " + token}}, raw, "application/json");
    // The result is empty when the connection fails, and r->status may not be read then.
    ASSERT_TRUE(r) << raw;
    EXPECT_EQ(r->status, 400) << raw;
  }
  // DELETE checks the address as POST does: a malformed one gives 400, while a well-formed one
  // that is not listed gives 204.
  for (auto* query : {"", "?address=", "?address=patron", "?address=a%20b%40c.example", "?address=%40localhost"}) {
    auto r = call("DELETE", std::string("/vip") + query);
    EXPECT_EQ(r.status, 400) << query;
  }
  EXPECT_EQ(list(), (json{"patron@vip.test"}));
}

TEST_F(VipApiTest, UnreadCountsInboxMailFromListedSendersOnly) {
  for (auto* e : {"patron@vip.test", "@firma.example", "a_b@ornek.test", "yuzde%@ornek.test"})
    ASSERT_EQ(call("POST", "/vip", json{{"address", e}}).status, 204) << e;
  EXPECT_EQ(unread(), 0);

  struct Delivery {
    const char* from;
    const char* query;  // extra admin delivery parameters
    bool counted;
  } deliveries[] = {
      {"Patron <patron@vip.test>", "", true},
      {"Patron <PATRON@Vip.Test>", "", true},
      {"Satis <satis@firma.example>", "", true},
      {"Satis <satis@FIRMA.example>", "", true},
      {"Patron <patron@vip.test>", "&seen=1", false},
      {"Patron <patron@vip.test>", "&folder=archive", false},
      {"Biri <biri@alt.firma.example>", "", false},
      {"Biri <biri@notfirma.example>", "", false},
      {"Biri <xpatron@vip.test>", "", false},
      {"Biri <patron@vip.test.example>", "", false},
      {"Biri <axb@ornek.test>", "", false},
      {"Biri <yuzdeXY@ornek.test>", "", false},
      {"Biri <a_b@ornek.test>", "", true},
      {"Biri <biri@ornek.test>", "", false},
  };
  int expected = 0;
  int n = 0;
  std::vector<int64_t> counted_uids;
  for (auto& d : deliveries) {
    // The running number gives m0 to m13, so no two Message-IDs are equal even if rand() repeats
    // itself.
    auto r = srv->admin("POST", std::string("/deliver?to=deniz@orvane.test") + d.query, mail(d.from, "m" + std::to_string(n++)),
                        "message/rfc822");
    ASSERT_EQ(r.status, 200) << d.from << d.query;
    if (d.counted) {
      ++expected;
      counted_uids.push_back(r.body["uid"]);
    }
  }
  EXPECT_EQ(unread(), expected);

  // Mail for another account with the same senders does not count here, nor there.
  srv->deliver("ekin@orvane.test", mail("Patron <patron@vip.test>", "ekin"));
  EXPECT_EQ(unread(), expected);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/vip/unread", std::nullopt, ekin_token).body["unread"], 0);

  // Reading one, and taking a sender off the list, lower the count.
  ASSERT_EQ(call("POST", "/flags", json{{"folder", "inbox"}, {"uids", {counted_uids[0]}}, {"seen", true}}).status, 204);
  EXPECT_EQ(unread(), expected - 1);
  ASSERT_EQ(call("DELETE", "/vip?address=%40firma.example").status, 204);
  // Five deliveries counted. Reading the first, a vip.test message, leaves 4, and dropping
  // @firma.example takes its two away, leaving 5 - 3 = 2.
  EXPECT_EQ(unread(), expected - 3);
}

TEST_F(VipApiTest, MessagesListOnlyInboxMailOfListedSendersByCursor) {
  for (auto* from : {"Biri <biri@ornek.test>", "Patron <patron@vip.test>"})
    ASSERT_EQ(srv->admin("POST", "/deliver?to=deniz@orvane.test", mail(from, "once"), "message/rfc822").status, 200);
  // An empty list shows nothing, not the inbox.
  auto empty = call("GET", "/vip/messages");
  ASSERT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body["items"], json::array());
  EXPECT_TRUE(empty.body["nextCursor"].is_null());

  ASSERT_EQ(call("POST", "/vip", json{{"address", "patron@vip.test"}}).status, 204);
  ASSERT_EQ(call("POST", "/vip", json{{"address", "@firma.example"}}).status, 204);
  ASSERT_EQ(srv->admin("POST", "/deliver?to=deniz@orvane.test&folder=archive", mail("Patron <patron@vip.test>", "arsiv"), "message/rfc822").status, 200);
  ASSERT_EQ(srv->admin("POST", "/deliver?to=deniz@orvane.test&seen=1", mail("Satis <satis@firma.example>", "okundu"), "message/rfc822").status, 200);
  for (int i = 0; i < 110; ++i)
    ASSERT_EQ(srv->admin("POST", "/deliver?to=deniz@orvane.test", mail(i % 2 ? "Satis <satis@FIRMA.example>" : "Biri <biri@ornek.test>", "m" + std::to_string(i)), "message/rfc822").status, 200);

  std::vector<std::string> subjects;
  std::optional<std::string> cursor;
  for (int page = 0; page < 5; ++page) {
    auto r = call("GET", "/vip/messages" + (cursor ? "?cursor=" + *cursor : std::string()));
    ASSERT_EQ(r.status, 200) << r.body;
    for (auto& it : r.body["items"]) subjects.push_back(it["subject"]);
    if (r.body["nextCursor"].is_null()) break;
    cursor = r.body["nextCursor"].get<std::string>();
  }
  // 55 from the domain entry, the read one and the first Patron message, over two pages; nothing from the
  // archive or from others.
  EXPECT_EQ(subjects.size(), 57u);
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "arsiv"), 0);
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "okundu"), 1);
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "once"), 1);
  for (auto& x : subjects) EXPECT_TRUE(x == "once" || x == "okundu" || (x[0] == 'm' && std::stoi(x.substr(1)) % 2 == 1)) << x;

  // A cursor of the inbox's own list is not one of this list, and the other way round.
  auto inbox = call("GET", "/messages?folder=inbox");
  ASSERT_TRUE(inbox.body["nextCursor"].is_string());
  EXPECT_EQ(call("GET", "/vip/messages?cursor=" + inbox.body["nextCursor"].get<std::string>()).status, 400);
  ASSERT_TRUE(cursor);
  EXPECT_EQ(call("GET", "/messages?folder=inbox&cursor=" + *cursor).status, 400);
}

}  // namespace
