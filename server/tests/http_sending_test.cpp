// Sending controls over real TLS: the suppression list and the bounces that fill it, held
// recipients, daily limits, suspensions, the sending status and replayed send ids.
#include <gtest/gtest.h>

#include <thread>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Sends messages between two local accounts and checks what arrives, what is kept back and what is
// counted. The helpers send as Deniz, count messages in a folder, read the sending status and
// change limits or suspensions through the admin interface. Most tests compare three views after a
// send: the recipient's inbox, the sender's Sent folder and the status with its held messages.
// Server time is moved forward instead of waited for, in milliseconds, which is why a day is given
// in that unit. Counts grow through a test, so a step added early changes the numbers below it.
constexpr int64_t kDay = 24LL * 3600 * 1000;

class SendingApiTest : public ovt::TwoAccountsTest {
 protected:
  ovt::Reply send(const json& to, const std::string& subject, const std::optional<std::string>& send_id = std::nullopt) {
    json b = {{"to", to}, {"subject", subject}, {"text", "x"}};
    // The field is left out when no id is given, because a value that is not a valid id string is
    // refused.
    if (send_id) b["sendId"] = *send_id;
    return call("POST", "/send", b);
  }
  // Counts in Deniz's folder unless ekin is true, so a test can read both ends of a send.
  size_t count(const std::string& folder, bool ekin = false) { return items(folder, ekin).size(); }
  json suppressed(const json& recipients, const std::string& lang = "en") {
    auto r = call("POST", "/suppression-check", json{{"recipients", recipients}}, lang);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["suppressed"];
  }
  json status() { return call("GET", "/sending-status").body; }
  // ASSERT needs a function that returns void, and on failure it leaves only this helper, not the
  // test that called it.
  void admin_sending(const json& body) {
    auto r = srv->admin("POST", "/accounts/sending", body.dump());
    ASSERT_EQ(r.status, 204) << r.raw;
  }
};

TEST_F(SendingApiTest, TheSuppressionCheckReportsListedAddressesInAnyCase) {
  ASSERT_EQ(srv->admin("POST", "/suppressions", json{{"address", " Geri@Baska.Example"}, {"reason", "Posta kutusu dolu"}}.dump()).status,
            204);
  // The address was stored with a leading space and capitals but comes back trimmed and in lower
  // case. It is asked for twice in different case and reported once.
  EXPECT_EQ(suppressed({"geri@baska.example", "iyi@baska.example", "GERI@baska.example"}),
            json::array({{{"address", "geri@baska.example"}, {"reason", "Posta kutusu dolu"}}}));
  EXPECT_EQ(suppressed(json::array()), json::array());
  ASSERT_EQ(srv->admin("DELETE", "/suppressions?address=GERI%40baska.example").status, 204);
  EXPECT_EQ(suppressed({"geri@baska.example"}), json::array());

  json many = json::array();
  // 101 entries, one over the limit. After the loop one is removed and the remaining 100 are
  // accepted, so both sides of the limit are tested.
  for (int i = 0; i < 101; ++i) many.push_back("a" + std::to_string(i) + "@x.example");
  struct Case {
    const char* name;
    json body;
  } bad[] = {{"over 100", {{"recipients", many}}},
             {"not a list", {{"recipients", "a@x.example"}}},
             {"a number inside", {{"recipients", {"a@x.example", 5}}}},
             {"missing", json::object()},
             {"unknown field", {{"recipients", json::array()}, {"x", 1}}}};
  for (auto& c : bad) {
    auto r = call("POST", "/suppression-check", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << c.name;
  }
  many.erase(many.end() - 1);
  EXPECT_EQ(suppressed(many), json::array());
  EXPECT_EQ(srv->admin("POST", "/suppressions", json{{"address", "adres-degil"}}.dump()).status, 400);
}

TEST_F(SendingApiTest, AnUnknownLocalAddressBouncesOnceThenItsMailIsHeldBack) {
  // One unknown and one valid recipient: the send as a whole succeeds, Ekin gets the message, and
  // Sent holds one copy, not one for each recipient.
  auto r = send({"yok@orvane.test", "ekin@orvane.test"}, "İlk deneme");
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(count("inbox", true), 1u);
  EXPECT_EQ(count("sent"), 1u);

  // The sender gets a delivery-status message, and the address is on the list.
  auto inbox = call("GET", "/messages?folder=inbox").body["items"];
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0]["from"]["address"], "mailer-daemon@orvane.test");
  EXPECT_NE(inbox[0]["subject"].get<std::string>().find("İlk deneme"), std::string::npos);
  std::string raw = call("GET", "/raw?folder=inbox&uid=" + std::to_string(inbox[0]["uid"].get<int64_t>()) + "&json=1").body["source"];
  EXPECT_NE(raw.find("report-type=delivery-status"), std::string::npos);
  EXPECT_NE(raw.find("Final-Recipient: rfc822; yok@orvane.test"), std::string::npos);
  EXPECT_NE(raw.find("Status: 5.1.1"), std::string::npos);
  // The stored reason is not a fixed text: the same entry is worded in the language of the
  // request, as the English check below shows.
  EXPECT_EQ(suppressed({"YOK@orvane.test"}, "tr"), json::array({{{"address", "yok@orvane.test"}, {"reason", "Alıcı adresi bulunamadı"}}}));
  EXPECT_EQ(suppressed({"yok@orvane.test"}, "en")[0]["reason"], "Recipient address not found");
  // A bounce is not a correspondent.
  EXPECT_EQ(call("GET", "/contacts?q=mailer").body["contacts"], json::array());

  // The next message goes to the others only; the suppressed recipient is held, no new bounce.
  r = send({"yok@orvane.test", "ekin@orvane.test"}, "İkinci deneme");
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(count("inbox", true), 2u);
  // Still the one bounce from the first attempt. A held recipient must not produce another.
  EXPECT_EQ(count("inbox"), 1u);
  EXPECT_EQ(count("sent"), 2u);
  bool reported = false;
  // Searches by address, as the order of the results is not relied on.
  for (auto& res : r.body["results"])
    if (res["address"] == "yok@orvane.test") reported = res["status"] == "suppressed";
  EXPECT_TRUE(reported) << r.raw;
  EXPECT_EQ(status()["held"], json::array({{{"reason", "BOUNCE_SUPPRESSED"}, {"count", 1}}}));
  auto held = srv->admin("GET", "/outgoing-held?email=deniz%40orvane.test").body;
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["to"], json::array({"yok@orvane.test"}));

  // With only suppressed recipients nothing goes out and nothing counts as sent.
  r = send({"yok@orvane.test"}, "Üçüncü");
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_TRUE(r.body["sent"].is_null());
  EXPECT_EQ(count("sent"), 2u);
  // Two messages reached someone and count as sent. The third had no recipient left, so it raises
  // only the held count, from 1 to 2.
  EXPECT_EQ(status()["email"]["sent"], 2);
  EXPECT_EQ(status()["held"][0]["count"], 2);
}

TEST_F(SendingApiTest, DailyLimitsHoldTheMessageAndCountPerAccountAndDomain) {
  // A fresh account shows the default limits, 500 messages a day for the account and 5000 for the
  // domain.
  auto st = status();
  EXPECT_EQ(st["suspended"], (json{{"email", false}, {"domain", false}}));
  EXPECT_EQ(st["email"], (json{{"sent", 0}, {"limit", 500}}));
  EXPECT_EQ(st["domain"], (json{{"sent", 0}, {"limit", 5000}}));
  EXPECT_TRUE(st["suspendKind"].is_null());
  EXPECT_TRUE(st["nightHours"].is_null());
  EXPECT_EQ(st["held"], json::array());

  admin_sending({{"email", "deniz@orvane.test"}, {"dailyLimit", 2}});
  ASSERT_EQ(send({"ekin@orvane.test"}, "Bir").status, 200);
  // Two recipients but one message: the count goes from 1 to 2, not to 3. That reaches the limit
  // of 2, so the next send is refused.
  ASSERT_EQ(send({"ekin@orvane.test", "biri@baska.example"}, "İki").status, 200);
  auto r = send({"ekin@orvane.test"}, "Üç");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body["code"], "rate_limited");
  EXPECT_NE(r.body["error"].get<std::string>().find("2 messages"), std::string::npos) << r.raw;
  EXPECT_EQ(count("inbox", true), 2u);
  EXPECT_EQ(count("sent"), 2u);
  st = status();
  EXPECT_EQ(st["email"], (json{{"sent", 2}, {"limit", 2}}));
  // A message over the limit is answered with 429 and also kept as held, but it does not add to
  // the sent count.
  EXPECT_EQ(st["held"], json::array({{{"reason", "EMAIL_LIMIT_EXCEEDED"}, {"count", 1}}}));

  // The domain counts every account of it.
  EXPECT_EQ(as_ekin("GET", "/sending-status").body["domain"]["sent"], 2);
  // The domain limit is set through any account of it. Deniz has sent 2, so Ekin's first message
  // makes 3 and is the last to pass.
  admin_sending({{"email", "ekin@orvane.test"}, {"domainDailyLimit", 3}});
  ASSERT_EQ(as_ekin("POST", "/send", json{{"to", {"deniz@orvane.test"}}, {"text", "a"}}).status, 200);
  r = as_ekin("POST", "/send", json{{"to", {"deniz@orvane.test"}}, {"text", "b"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(as_ekin("GET", "/sending-status").body["held"], json::array({{{"reason", "DOMAIN_LIMIT_EXCEEDED"}, {"count", 1}}}));

  // The window is the last 24 hours.
  srv->advance_clock(kDay + 1000);
  // Null takes the special limit away, and the default of 5000 is back in force.
  admin_sending({{"email", "ekin@orvane.test"}, {"domainDailyLimit", nullptr}});
  EXPECT_EQ(send({"ekin@orvane.test"}, "Ertesi gün").status, 200);
  EXPECT_EQ(status()["email"]["sent"], 1);
  EXPECT_EQ(status()["domain"]["limit"], 5000);

  for (auto& bad : {json{{"email", "deniz@orvane.test"}, {"dailyLimit", -1}}, json{{"email", "deniz@orvane.test"}, {"dailyLimit", "5"}},
                    json{{"email", "deniz@orvane.test"}, {"suspendEmail", "yes"}}, json{{"email", "deniz@orvane.test"}, {"x", 1}}})
    EXPECT_EQ(srv->admin("POST", "/accounts/sending", bad.dump()).status, 400) << bad;
  EXPECT_EQ(srv->admin("POST", "/accounts/sending", json{{"email", "yok@orvane.test"}, {"dailyLimit", 1}}.dump()).status, 404);
}

TEST_F(SendingApiTest, ASuspendedAccountOrDomainSendsNothing) {
  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", true}, {"suspendKind", "security"}});
  auto st = status();
  EXPECT_EQ(st["suspended"], (json{{"email", true}, {"domain", false}}));
  EXPECT_EQ(st["suspendKind"], "security");
  auto r = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"text", "x"}}, "tr");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body["code"], "sending_suspended");
  EXPECT_EQ(r.body["error"], "Hesabınız şu an gönderime kapalı.");
  EXPECT_EQ(send({"ekin@orvane.test"}, "x").body["error"], "Sending is suspended for your account.");
  EXPECT_EQ(count("inbox", true), 0u);
  EXPECT_EQ(count("sent"), 0u);
  // Unlike a message over the limit, one refused for a suspension is not held, so the user has to
  // send it again.
  EXPECT_EQ(status()["held"], json::array());
  EXPECT_EQ(status()["email"]["sent"], 0);

  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", false}});
  ASSERT_EQ(send({"ekin@orvane.test"}, "x").status, 200);
  // The suspension is set through Ekin's address but stops Deniz as well, as both are in the same
  // domain.
  admin_sending({{"email", "ekin@orvane.test"}, {"suspendDomain", true}});
  EXPECT_EQ(status()["suspended"], (json{{"email", false}, {"domain", true}}));
  EXPECT_EQ(send({"ekin@orvane.test"}, "y").status, 403);
  EXPECT_EQ(count("inbox", true), 1u);
}

TEST_F(SendingApiTest, ARepeatedSendIdAnswersAsSentAndSendsNothingAgain) {
  auto first = send({"ekin@orvane.test"}, "Bir kez", "gonder-0001_a");
  ASSERT_EQ(first.status, 200) << first.raw;
  auto again = send({"ekin@orvane.test"}, "Bir kez", "gonder-0001_a");
  ASSERT_EQ(again.status, 200) << again.raw;
  // The repeat answers with the first Message-ID and a duplicate mark, so a client that lost the
  // first answer can try again without sending twice.
  EXPECT_EQ(again.body["messageId"], first.body["messageId"]);
  EXPECT_EQ(again.body["duplicate"], true);
  EXPECT_EQ(count("inbox", true), 1u);
  EXPECT_EQ(count("sent"), 1u);
  EXPECT_EQ(status()["email"]["sent"], 1);

  // Another account may use the same id; a new id sends.
  ASSERT_EQ(as_ekin("POST", "/send", json{{"to", {"deniz@orvane.test"}}, {"text", "x"}, {"sendId", "gonder-0001_a"}}).status, 200);
  EXPECT_EQ(count("inbox"), 1u);
  ASSERT_EQ(send({"ekin@orvane.test"}, "Yeni", "gonder-0002").status, 200);
  EXPECT_EQ(count("inbox", true), 2u);

  // A refused attempt does not use up its id; a held one is not held twice.
  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", true}});
  EXPECT_EQ(send({"ekin@orvane.test"}, "Sonra", "gonder-0003").status, 403);
  // "Bir kez" and "Yeni" are already sent, so a limit of 2 is reached at once and the next sends
  // are over it.
  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", false}, {"dailyLimit", 2}});
  EXPECT_EQ(send({"ekin@orvane.test"}, "Fazla", "gonder-0004").status, 429);
  EXPECT_EQ(send({"ekin@orvane.test"}, "Fazla", "gonder-0004").status, 429);
  EXPECT_EQ(status()["held"], json::array({{{"reason", "EMAIL_LIMIT_EXCEEDED"}, {"count", 1}}}));
  admin_sending({{"email", "deniz@orvane.test"}, {"dailyLimit", nullptr}});
  // The id refused during the suspension now works, since only a send that went out or was held
  // ties up its id. Ekin has three messages: "Bir kez", "Yeni" and "Sonra".
  ASSERT_EQ(send({"ekin@orvane.test"}, "Sonra", "gonder-0003").status, 200);
  EXPECT_EQ(count("inbox", true), 3u);

  // After a day the id is free again.
  srv->advance_clock(kDay + 1000);
  // The same id and subject as at the start, yet it is sent as a new message and makes the fourth.
  ASSERT_EQ(send({"ekin@orvane.test"}, "Bir kez", "gonder-0001_a").status, 200);
  EXPECT_EQ(count("inbox", true), 4u);

  // Too short, too long by one at 65 characters, with a space and a "!", with a letter outside
  // ASCII, and a number in place of a string.
  for (auto& bad : {json("kisa"), json(std::string(65, 'a')), json("bosluk var!"), json("çok-uzun-id"), json(12345678)}) {
    auto r = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"text", "x"}, {"sendId", bad}});
    EXPECT_EQ(r.status, 400) << bad;
  }
  EXPECT_EQ(count("inbox", true), 4u);
}

}  // namespace

// Scheduled messages go out when the server clock reaches their time, through the same checks
// as a send; one refused by a suspension stays in the list, held, until it is approved.
TEST_F(SendingApiTest, ScheduledMessagesGoOutAtTheirTimeAndASuspendedOneIsHeld) {
  auto now = srv->admin("GET", "/clock").body["now"].get<int64_t>();
  json body = {{"to", {"ekin@orvane.test"}}, {"subject", "Zamanlı"}, {"text", "sonra"}, {"sendAt", now + 120000}};
  ASSERT_EQ(call("POST", "/scheduled", body).status, 201);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(count("inbox", true), 0u) << "not before its time";

  srv->advance_clock(121000);
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox", true) == 1; })) << "sent once its time came";
  EXPECT_EQ(count("sent"), 1u);
  EXPECT_TRUE(ovt::eventually([&] { return call("GET", "/scheduled").body.empty(); }));

  // Suspended at the time: held, not sent, not lost; approved after the suspension: sent.
  now = srv->admin("GET", "/clock").body["now"].get<int64_t>();
  body["subject"] = "Bekleyen";
  body["sendAt"] = now + 120000;
  ASSERT_EQ(call("POST", "/scheduled", body).status, 201);
  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", true}});
  srv->advance_clock(121000);
  ASSERT_TRUE(ovt::eventually([&] {
    auto l = call("GET", "/scheduled").body;
    return l.size() == 1 && l[0]["held"] == true;
  }));
  EXPECT_EQ(count("inbox", true), 1u);
  admin_sending({{"email", "deniz@orvane.test"}, {"suspendEmail", false}});
  std::string item = call("GET", "/scheduled").body[0]["id"];
  ASSERT_EQ(call("POST", "/scheduled/" + item + "/approve").status, 204);
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox", true) == 2; }));
  EXPECT_TRUE(ovt::eventually([&] { return call("GET", "/scheduled").body.empty(); }));
}

// A scheduled message refused by a daily limit has one place to be: the outgoing quarantine.
// It leaves the scheduled list in the same step, so approving it there and releasing it from
// the quarantine cannot both send it.
TEST_F(SendingApiTest, AScheduledSendOverTheDailyLimitGoesToTheQuarantineOnly) {
  admin_sending({{"email", "deniz@orvane.test"}, {"dailyLimit", 1}});
  ASSERT_EQ(send({"ekin@orvane.test"}, "Bugünün tek postası").status, 200);
  auto now = srv->admin("GET", "/clock").body["now"].get<int64_t>();
  json body = {{"to", {"ekin@orvane.test"}}, {"subject", "Sınırı aşan"}, {"text", "sonra"}, {"sendAt", now + 120000}};
  ASSERT_EQ(call("POST", "/scheduled", body).status, 201);
  srv->advance_clock(121000);
  auto outgoing = [&] { return call("GET", "/quarantine/outgoing?offset=0").body["quarantines"]; };
  ASSERT_TRUE(ovt::eventually([&] { return outgoing().size() == 1; })) << "held in the outgoing quarantine";
  EXPECT_EQ(outgoing()[0]["reason"], "EMAIL_LIMIT_EXCEEDED");
  EXPECT_EQ(outgoing()[0]["subject"], "Sınırı aşan");
  EXPECT_TRUE(ovt::eventually([&] { return call("GET", "/scheduled").body.empty(); })) << call("GET", "/scheduled").raw;
  EXPECT_EQ(status()["held"], json::array({{{"reason", "EMAIL_LIMIT_EXCEEDED"}, {"count", 1}}}));

  // Once the limit allows it, the release sends it, once.
  admin_sending({{"email", "deniz@orvane.test"}, {"dailyLimit", nullptr}});
  std::string qid = outgoing()[0]["qid"];
  ASSERT_EQ(call("POST", "/quarantine/release", json{{"qid", qid}}).status, 204);
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox", true) == 2; }));
  EXPECT_EQ(outgoing(), json::array());
  EXPECT_EQ(call("GET", "/scheduled").body, json::array());
}
