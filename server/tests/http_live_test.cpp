// The live event stream (/v1/live).
#include <gtest/gtest.h>

#include "harness.h"

using ovt::EventStream;
using ovt::json;
using ovt::ServerProcess;

namespace {

// Runs a real server process and watches its event stream from the client side: who may open one,
// which mail raises an event, and how a stream ends. The fixture starts a fresh server for each
// test with two accounts and one signed-in session, whose token opens the streams. Tests open a
// stream, wait until the admin interface counts it, and only then cause the event they look for.
// The last test uses its own server because it stops it.
const char* kMail = "From: Ayşe <ayse@kuzey.example>\r\nTo: deniz@orvane.test\r\nSubject: Merhaba\r\n\r\nSelam\r\n";

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ping setting is 300 ms, so a test that waits for three keep-alive comments needs about a
    // second.
    srv = std::make_unique<ServerProcess>(std::vector<std::string>{},
                                          std::vector<std::string>{"ORVANE_SERVER_LIVE_PING_MS=300"});
    srv->create_account("deniz@orvane.test", "Deniz-Parola-1");
    srv->create_account("ekin@orvane.test", "Ekin-Parola-1");
    auto s = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
    token = s["token"];
    deniz = s["account"]["id"];
  }
  // Polls because a stream is registered separately from its 200 answer. A delivery made before
  // registration could be missed, so call this before raising an event.
  void wait_streams(size_t n) {
    ASSERT_TRUE(ovt::eventually([&] { return srv->admin("GET", "/live").body.value("streams", 0) >= static_cast<int>(n); }));
  }
  std::unique_ptr<ServerProcess> srv;
  std::string token, deniz;
};

TEST_F(LiveTest, OneMailEventPerDeliveryForTheSessionsAccounts) {
  EventStream es(*srv, token);
  ASSERT_EQ(es.status(), 200);
  wait_streams(1);
  // Mail for an account this session does not hold raises nothing here.
  srv->deliver("ekin@orvane.test", kMail);
  srv->deliver("deniz@orvane.test", kMail);
  ASSERT_TRUE(es.wait_events(1));
  // Keep-alive comments pass, and still only the one event came.
  ASSERT_TRUE(es.wait_comments(3));
  auto ev = es.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].first, "mail");
  // The whole payload is compared, so an added field in the event also fails here.
  EXPECT_EQ(json::parse(ev[0].second), (json{{"account", deniz}, {"type", "new"}}));

  // The command-line delivery hands the message to the running server, so the event fires.
  std::string cmd = std::string(ORVANE_SERVER_BIN) + " deliver --data " + srv->data_dir() +
                    " --to deniz@orvane.test < " + ORVANE_FIXTURES + "/alternative.eml > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(es.wait_events(2));
  EXPECT_EQ(es.events()[1].first, "mail");
}

TEST_F(LiveTest, ByeWhenTheDeviceSessionEnds) {
  EventStream es(*srv, token);
  ASSERT_EQ(es.status(), 200);
  wait_streams(1);
  // The session is ended with its own token, the one the open stream was authorised by. The same
  // token must then be refused for a new stream.
  EXPECT_EQ(srv->api("DELETE", "/v1/devices/me", std::nullopt, token).status, 204);
  ASSERT_TRUE(es.wait_events(1));
  EXPECT_EQ(es.events()[0].first, "bye");
  EXPECT_TRUE(es.wait_closed());
  EventStream again(*srv, token);
  EXPECT_EQ(again.status(), 401);
}

TEST_F(LiveTest, RefusesMissingOrUnknownTokens) {
  EventStream none(*srv, "");
  EXPECT_EQ(none.status(), 401);
  EventStream bogus(*srv, "bogus-token");
  EXPECT_EQ(bogus.status(), 401);
}

TEST_F(LiveTest, ManyOpenStreamsDoNotStarveRequests) {
  constexpr int kSessions = 40;
  std::vector<std::string> tokens;
  // Each sign-in makes a separate device session, so the 40 streams belong to 40 tokens of one
  // account and one delivery must reach them all.
  for (int i = 0; i < kSessions; ++i) tokens.push_back(srv->sign_in("deniz@orvane.test", "Deniz-Parola-1")["token"]);
  std::vector<std::unique_ptr<EventStream>> streams;
  for (auto& t : tokens) streams.push_back(std::make_unique<EventStream>(*srv, t));
  for (auto& s : streams) ASSERT_EQ(s->status(), 200);
  wait_streams(kSessions);
  // Ordinary requests are still answered while every stream is held open.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(srv->api("GET", "/v1/accounts", std::nullopt, tokens[0]).status, 200);
  srv->deliver("deniz@orvane.test", kMail);
  for (auto& s : streams) EXPECT_TRUE(s->wait_events(1));
}

TEST(LiveStop, StopEndsOpenStreamsPromptly) {
  ServerProcess srv;
  srv.create_account("deniz@orvane.test", "Deniz-Parola-1");
  auto s = srv.sign_in("deniz@orvane.test", "Deniz-Parola-1");
  EventStream es(srv, s["token"]);
  ASSERT_EQ(es.status(), 200);
  ASSERT_TRUE(ovt::eventually([&] { return srv.admin("GET", "/live").body.value("streams", 0) == 1; }));
  // The stream is still open when stop is called, so an exit status of 0 shows that it does not
  // block a normal shutdown.
  EXPECT_EQ(srv.stop(), 0);
  EXPECT_TRUE(es.wait_closed());
  EXPECT_TRUE(es.events().empty());  // no bye: the client comes back after the restart
}

}  // namespace
