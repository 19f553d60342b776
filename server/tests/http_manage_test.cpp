// Mailbox management over real TLS: the vacation responder answers a person once per period
// and never a machine, forwarding sends a copy on (not twice around a loop), read receipts
// are tidied into their folder and Trash is emptied on the server clock.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;

namespace {

std::string mail(const std::string& from, const std::string& to, const std::string& subject, const std::string& extra = "") {
  static int n = 0;
  return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: <m" + std::to_string(++n) +
         "@dis.test>\r\n" + extra + "Content-Type: text/plain; charset=utf-8\r\n\r\nMerhaba\r\n";
}

class ManageTest : public ovt::TwoAccountsTest {
 protected:
  json outbound() { return srv->admin("GET", "/outbound").body; }
  size_t replies_to(const std::string& who) {
    size_t n = 0;
    for (auto& o : outbound())
      if (o["to"] == json::array({who}) && o["subject"] == "İzindeyim") ++n;
    return n;
  }
};

TEST_F(ManageTest, TheVacationReplyGoesOncePerSenderAndNeverToMachines) {
  EXPECT_EQ(call("PUT", "/autoreply", json{{"enabled", true}, {"subject", "İzindeyim"}, {"body", ""}}).status, 400);
  ASSERT_EQ(call("PUT", "/autoreply", json{{"enabled", true}, {"subject", "İzindeyim"}, {"body", "Pazartesi dönüyorum."},
                                          {"fromName", "Deniz"}, {"start", srv->server_now() / 1000}, {"stop", nullptr}})
                .status,
            204);
  auto m = call("GET", "/manage").body;
  EXPECT_EQ(m["autoreply"]["enabled"], true);
  EXPECT_EQ(m["autoreply"]["body"], "Pazartesi dönüyorum.");

  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Soru 1"));
  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Soru 2"));
  EXPECT_EQ(replies_to("ali@dis.test"), 1u);
  // Lists, automatic mail, mail that does not name the account: no answer.
  srv->deliver("deniz@orvane.test", mail("bulten@dis.test", "deniz@orvane.test", "Bülten", "List-Id: <b.dis.test>\r\n"));
  srv->deliver("deniz@orvane.test", mail("robot@dis.test", "deniz@orvane.test", "Oto", "Auto-Submitted: auto-generated\r\n"));
  srv->deliver("deniz@orvane.test", mail("gizli@dis.test", "herkes@dis.test", "Bcc"));
  srv->deliver("deniz@orvane.test", mail("noreply@dis.test", "deniz@orvane.test", "Bilgi"));
  for (auto* who : {"bulten@dis.test", "robot@dis.test", "gizli@dis.test", "noreply@dis.test"}) EXPECT_EQ(replies_to(who), 0u) << who;

  // After the period the same sender is answered again; once off, nobody is.
  srv->advance_clock(5LL * 24 * 3600 * 1000);
  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Soru 3"));
  EXPECT_EQ(replies_to("ali@dis.test"), 2u);
  ASSERT_EQ(call("PUT", "/autoreply", json{{"enabled", false}, {"subject", "İzindeyim"}, {"body", "x"}}).status, 204);
  srv->deliver("deniz@orvane.test", mail("veli@dis.test", "deniz@orvane.test", "Soru"));
  EXPECT_EQ(replies_to("veli@dis.test"), 0u);
}

TEST_F(ManageTest, ForwardingNeedsThePasswordSendsCopiesAndStopsAtOneHop) {
  EXPECT_EQ(call("POST", "/forwards", json{{"to", "arsiv@dis.test"}}).status, 400);
  EXPECT_EQ(call("POST", "/forwards", json{{"to", "arsiv@dis.test"}, {"password", "yanlis"}}).status, 403);
  ASSERT_EQ(call("POST", "/forwards", json{{"to", " Arsiv@Dis.Test "}, {"password", "Deniz-Parola-1"}}).status, 204);
  ASSERT_EQ(call("POST", "/forwards", json{{"to", "ekin@orvane.test"}, {"password", "Deniz-Parola-1"}}).status, 204);
  EXPECT_EQ(call("POST", "/forwards", json{{"to", "b@dis.test"}, {"password", "Deniz-Parola-1"}}).status, 204);
  EXPECT_EQ(call("POST", "/forwards", json{{"to", "c@dis.test"}, {"password", "Deniz-Parola-1"}}).status, 409);
  EXPECT_EQ(call("DELETE", "/forwards?to=b%40dis.test").status, 204);
  EXPECT_EQ(call("GET", "/manage").body["forwards"], json({"arsiv@dis.test", "ekin@orvane.test"}));
  // Ekin forwards back to Deniz: a loop that must stop after one hop.
  ASSERT_EQ(as_ekin("POST", "/forwards", json{{"to", "deniz@orvane.test"}, {"password", "Ekin-Parola-1"}}).status, 204);

  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Fatura"));
  bool outside = false;
  for (auto& o : outbound()) outside = outside || (o["subject"] == "Fatura" && o["to"] == json::array({"arsiv@dis.test"}));
  EXPECT_TRUE(outside);
  auto count = [&](bool ekin) {
    int n = 0;
    for (auto& m : items("inbox", ekin)) n += m["subject"] == "Fatura";
    return n;
  };
  EXPECT_EQ(count(true), 1);
  EXPECT_EQ(count(false), 1);
}

TEST_F(ManageTest, ReadReceiptsAreTidiedAndTrashIsCleanedOnTheServerClock) {
  srv->deliver("deniz@orvane.test",
               mail("ali@dis.test", "deniz@orvane.test", "Okundu: Teklif",
                    "MIME-Version: 1.0\r\n").replace(
                   mail("ali@dis.test", "deniz@orvane.test", "Okundu: Teklif", "MIME-Version: 1.0\r\n").find("Content-Type"), 0,
                   "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"b\"\r\nX-Old-"));
  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Normal"));
  auto r = call("POST", "/receipts/tidy");
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["moved"], 1);
  EXPECT_EQ(call("POST", "/receipts/tidy").body["moved"], 0);
  EXPECT_EQ(items("Okundu bilgileri").size(), 1u);

  EXPECT_EQ(call("PUT", "/autoclean", json{{"trashDays", 5}, {"junkDays", 0}}).status, 400);
  auto ac = call("PUT", "/autoclean", json{{"trashDays", 7}, {"junkDays", 0}});
  ASSERT_EQ(ac.status, 200) << ac.raw;
  EXPECT_EQ(ac.body["trashDays"], 7);
  srv->deliver("deniz@orvane.test", mail("ali@dis.test", "deniz@orvane.test", "Eski"));
  int64_t uid = 0;
  for (auto& m : items("inbox"))
    if (m["subject"] == "Eski") uid = m["uid"];
  ASSERT_EQ(call("POST", "/move", json{{"folder", "inbox"}, {"uids", {uid}}, {"to", "trash"}}).status, 204);
  srv->advance_clock(8LL * 24 * 3600 * 1000);
  ASSERT_TRUE(ovt::eventually([&] { return items("trash").empty(); }));
  auto last = call("GET", "/autoclean").body["last"];
  EXPECT_EQ(last["trash"], 1);
}

}  // namespace
