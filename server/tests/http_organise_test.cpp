// Timed jobs and the ways of organising mail, over real TLS: scheduled sends, snoozes and
// follow-ups that fell due while the server was down run once at the next start; sends
// planned before a password change wait for approval; labels stay on messages; a muted
// conversation's replies go to Archive.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "storage/db.h"
#include "storage/settings.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

std::string mail(const std::string& subject, const std::string& message_id, const std::string& in_reply_to = "") {
  std::string h = "From: Ayse <ayse@ornek.test>\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
                  "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMessage-ID: <" + message_id + ">\r\n";
  if (!in_reply_to.empty()) h += "In-Reply-To: <" + in_reply_to + ">\r\nReferences: <" + in_reply_to + ">\r\n";
  return h + "Content-Type: text/plain; charset=utf-8\r\n\r\nMerhaba\r\n";
}

class OrganiseApiTest : public ovt::TwoAccountsTest {
 protected:
  size_t count(const std::string& folder, const std::string& subject, bool ekin = false) {
    auto l = items(folder, ekin);
    return static_cast<size_t>(std::count_if(l.begin(), l.end(), [&](const json& m) { return m["subject"] == subject; }));
  }
  int64_t uid_of(const std::string& folder, const std::string& subject) {
    for (auto& m : items(folder))
      if (m["subject"] == subject) return m["uid"].get<int64_t>();
    return 0;
  }
  // Stops the server, lets `ms` pass on its clock while it is down, and starts it again on
  // the same data. The stopped process keeps the data folder until the test ends.
  void down_for(int64_t ms) {
    std::string dir = srv->data_dir();
    ASSERT_EQ(srv->stop(), 0);
    {
      ov::Db db(dir + "/orvane.db");
      ov::setting_put(db, "clock_offset_ms", ov::setting_get(db, "clock_offset_ms", 0).get<int64_t>() + ms);
      db.close();
    }
    stopped.push_back(std::move(srv));
    srv = std::make_unique<ServerProcess>(std::vector<std::string>{}, std::vector<std::string>{}, dir);
  }
  void TearDown() override {
    if (srv) srv->stop();
  }
  std::vector<std::unique_ptr<ServerProcess>> stopped;
};

TEST_F(OrganiseApiTest, JobsDueWhileTheServerWasDownRunOnceAtTheNextStart) {
  int64_t now = srv->server_now();
  ASSERT_EQ(call("POST", "/scheduled", json{{"to", {"ekin@orvane.test"}}, {"subject", "Gece"}, {"text", "x"}, {"sendAt", now + 3600000}}).status, 201);
  ASSERT_EQ(call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", "Dönüş?"}, {"text", "x"}, {"followUpDays", 1}}).status, 200);
  srv->deliver("deniz@orvane.test", mail("Sonra bak", "later@ornek.test"));
  int64_t uid = uid_of("inbox", "Sonra bak");
  ASSERT_GT(uid, 0);
  ASSERT_EQ(call("POST", "/snooze", json{{"folder", "inbox"}, {"uid", uid}, {"until", now + 7200000}}).status, 201);
  EXPECT_EQ(count("inbox", "Sonra bak"), 0u);
  EXPECT_EQ(count("Ertelenen", "Sonra bak"), 1u);
  auto waiting = call("GET", "/scheduled").body;
  ASSERT_EQ(waiting.size(), 3u);
  for (auto& i : waiting)
    if (i["kind"] == "snooze") EXPECT_EQ(i["to"], json::array()) << "a snooze names no recipients";
  EXPECT_EQ(count("inbox", "Gece", true), 0u) << "not before its time";

  down_for(2 * 86400000LL);
  ASSERT_TRUE(ovt::eventually([&] { return call("GET", "/scheduled").body.empty(); })) << call("GET", "/scheduled").body.dump();
  EXPECT_EQ(count("inbox", "Gece", true), 1u);
  EXPECT_EQ(count("sent", "Gece"), 1u);
  EXPECT_EQ(count("inbox", "Sonra bak"), 1u);
  EXPECT_EQ(count("Ertelenen", "Sonra bak"), 0u);
  EXPECT_EQ(call("GET", "/sent-alerts").body["followups"].size(), 1u);

  // Another restart finds nothing left to do.
  down_for(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count("inbox", "Gece", true), 1u);
  EXPECT_EQ(count("sent", "Gece"), 1u);
  EXPECT_EQ(call("GET", "/sent-alerts").body["followups"].size(), 1u);
}

// A scheduled send goes out in the transaction that removes it, and the delivery of each
// recipient is tracked in that same transaction: once, however often the server restarts.
TEST_F(OrganiseApiTest, AScheduledSendIsTrackedOnceForEachRecipient) {
  int64_t now = srv->server_now();
  ASSERT_EQ(call("POST", "/scheduled", json{{"to", {"ekin@orvane.test", "ali@disari.test"}}, {"subject", "Takip"}, {"text", "x"},
                                            {"sendAt", now + 3600000}})
                .status,
            201);
  auto tracked = [&] {
    int64_t uid = uid_of("sent", "Takip");
    if (!uid) return json::array();
    return call("GET", "/delivery?folder=sent&uid=" + std::to_string(uid)).body["recipients"];
  };
  down_for(2 * 3600000LL);
  ASSERT_TRUE(ovt::eventually([&] { return tracked().size() == 2; })) << tracked().dump();
  down_for(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count("sent", "Takip"), 1u);
  json r = tracked();
  ASSERT_EQ(r.size(), 2u) << r.dump();
  std::vector<std::string> addresses{r[0]["address"], r[1]["address"]};
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(addresses, (std::vector<std::string>{"ali@disari.test", "ekin@orvane.test"}));
}

TEST_F(OrganiseApiTest, ACancelledOrMovedSendDoesNotGoOut) {
  int64_t now = srv->server_now();
  json body = {{"to", {"ekin@orvane.test"}}, {"subject", "İptal"}, {"text", "x"}, {"sendAt", now + 120000}};
  std::string a = call("POST", "/scheduled", body).body["id"];
  body["subject"] = "Ertelendi";
  std::string b = call("POST", "/scheduled", body).body["id"];
  ASSERT_EQ(call("DELETE", "/scheduled/" + a).status, 204);
  ASSERT_EQ(call("PATCH", "/scheduled/" + b, json{{"sendAt", now + 3 * 3600000}}).status, 204);
  EXPECT_EQ(call("PATCH", "/scheduled/" + b, json{{"sendAt", now + 30000}}).status, 400) << "less than a minute ahead";
  srv->advance_clock(3600000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count("inbox", "İptal", true), 0u);
  EXPECT_EQ(count("inbox", "Ertelendi", true), 0u);
  srv->advance_clock(2 * 3600000 + 60000);
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox", "Ertelendi", true) == 1; }));
  EXPECT_EQ(count("inbox", "İptal", true), 0u);
}

TEST_F(OrganiseApiTest, SendsPlannedBeforeAPasswordChangeWaitForApproval) {
  int64_t now = srv->server_now();
  ASSERT_EQ(call("POST", "/scheduled", json{{"to", {"ekin@orvane.test"}}, {"subject", "Onaylı"}, {"text", "x"}, {"sendAt", now + 120000}}).status, 201);
  ASSERT_EQ(srv->admin("POST", "/accounts/needs-reauth", json{{"email", "deniz@orvane.test"}}.dump()).status, 204);
  ASSERT_EQ(srv->api("POST", "/v1/accounts/" + id + "/reauth", json{{"password", "Deniz-Parola-1"}}, token).status, 204);
  auto l = call("GET", "/scheduled").body;
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0]["held"], true);
  srv->advance_clock(180000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count("inbox", "Onaylı", true), 0u) << "held mail is not sent";
  ASSERT_EQ(call("POST", "/scheduled/" + l[0]["id"].get<std::string>() + "/approve").status, 204);
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox", "Onaylı", true) == 1; }));
  EXPECT_TRUE(call("GET", "/scheduled").body.empty());
}

TEST_F(OrganiseApiTest, LabelsStayOnMessagesAndListTheirMessages) {
  srv->deliver("deniz@orvane.test", mail("Fatura", "f1@ornek.test"));
  srv->deliver("deniz@orvane.test", mail("Rapor", "r1@ornek.test"));
  int64_t f = uid_of("inbox", "Fatura"), r = uid_of("inbox", "Rapor");
  ASSERT_EQ(call("POST", "/labels", json{{"folder", "inbox"}, {"uids", {f, r}}, {"add", {"is000001", "ev000002"}}}).status, 204);
  ASSERT_EQ(call("POST", "/labels", json{{"folder", "inbox"}, {"uids", {r}}, {"remove", {"ev000002"}}}).status, 204);
  auto labels_in = [&](const std::string& folder, const std::string& subject) {
    for (auto& m : items(folder))
      if (m["subject"] == subject) return m["labels"];
    return json(nullptr);
  };
  EXPECT_EQ(labels_in("inbox", "Fatura"), (json{"ev000002", "is000001"}));
  EXPECT_EQ(labels_in("inbox", "Rapor"), (json{"is000001"}));
  EXPECT_EQ(call("GET", "/message?folder=inbox&uid=" + std::to_string(f)).body["labels"], (json{"ev000002", "is000001"}));

  // A move keeps them; the label view finds the message in its new folder.
  ASSERT_EQ(call("POST", "/move", json{{"folder", "inbox"}, {"uids", {f}}, {"to", "archive"}}).status, 204);
  EXPECT_EQ(labels_in("archive", "Fatura"), (json{"ev000002", "is000001"}));
  auto l = call("GET", "/labeled?label=is000001").body;
  ASSERT_EQ(l.size(), 2u) << l.dump();
  std::vector<std::string> where;
  for (auto& m : l) where.push_back(m["subject"].get<std::string>() + "@" + m["folder"].get<std::string>());
  std::sort(where.begin(), where.end());
  EXPECT_EQ(where, (std::vector<std::string>{"Fatura@Archive", "Rapor@INBOX"}));
  EXPECT_EQ(call("GET", "/labeled?label=ev000002").body.size(), 1u);

  // Bad label ids and unknown messages are refused and change nothing.
  for (json bad : {json{{"folder", "inbox"}, {"uids", {r}}, {"add", {"Büyük"}}}, json{{"folder", "inbox"}, {"uids", {r}}, {"add", "x"}},
                   json{{"folder", "inbox"}, {"uids", {r, 999999}}, {"add", {"zz000003"}}}}) {
    auto res = call("POST", "/labels", bad);
    EXPECT_GE(res.status, 400) << bad.dump();
    EXPECT_TRUE(res.body.contains("error")) << bad.dump();
  }
  EXPECT_EQ(labels_in("inbox", "Rapor"), (json{"is000001"}));
  EXPECT_EQ(call("GET", "/labeled?label=a%27b").status, 400);
}

TEST_F(OrganiseApiTest, AMutedConversationsRepliesGoToArchiveUntilUnmuted) {
  srv->deliver("deniz@orvane.test", mail("Toplantı", "t1@ornek.test"));
  srv->deliver("deniz@orvane.test", mail("Re: Toplantı", "t2@ornek.test", "t1@ornek.test"));
  int64_t uid = uid_of("inbox", "Re: Toplantı");
  auto m = call("POST", "/mute", json{{"folder", "inbox"}, {"uid", uid}});
  ASSERT_EQ(m.status, 200) << m.raw;
  EXPECT_EQ(m.body["moved"], 2);
  EXPECT_EQ(count("inbox", "Toplantı") + count("inbox", "Re: Toplantı"), 0u);
  auto muted = call("GET", "/muted").body;
  EXPECT_EQ(muted["supported"], true);
  ASSERT_EQ(muted["muted"].size(), 1u);
  std::string name = muted["muted"][0]["name"];

  // A later reply, and a reply to that reply, file straight into Archive.
  srv->deliver("deniz@orvane.test", mail("Re: Toplantı 2", "t3@ornek.test", "t2@ornek.test"));
  srv->deliver("deniz@orvane.test", mail("Re: Toplantı 3", "t4@ornek.test", "t3@ornek.test"));
  EXPECT_EQ(count("inbox", "Re: Toplantı 2") + count("inbox", "Re: Toplantı 3"), 0u);
  EXPECT_EQ(count("archive", "Re: Toplantı 2") + count("archive", "Re: Toplantı 3"), 2u);
  // Other mail is not touched.
  srv->deliver("deniz@orvane.test", mail("Başka", "b1@ornek.test"));
  EXPECT_EQ(count("inbox", "Başka"), 1u);

  ASSERT_EQ(call("DELETE", "/mute?name=" + name).status, 204);
  EXPECT_EQ(call("DELETE", "/mute?name=" + name).status, 404);
  srv->deliver("deniz@orvane.test", mail("Re: Toplantı 4", "t5@ornek.test", "t4@ornek.test"));
  EXPECT_EQ(count("inbox", "Re: Toplantı 4"), 1u);
  EXPECT_TRUE(call("GET", "/muted").body["muted"].empty());
}

}  // namespace
