// Delivery tracking's pieces that need no network: what a refusal means, the DATA encoding,
// the retry timing, reading the reports that come back, and the SMTP client against a peer
// that breaks off.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "delivery/classify.h"
#include "delivery/queue.h"
#include "delivery/reports.h"
#include "delivery/smtp_client.h"
#include "mail/mime.h"
#include "mail/suppression.h"

namespace {

struct CategoryCase {
  int code;
  const char* reply;
  const char* category;
};

TEST(DeliveryClassify, CategoriesOfRemoteReplies) {
  const CategoryCase cases[] = {
      {550, "550 5.1.1 <a@x.test>: Recipient address rejected: User unknown", "no_such_user"},
      {550, "550-5.1.1 The email account that you tried to reach does not exist.", "no_such_user"},
      {552, "552 5.2.2 Mailbox full", "mailbox_full"},
      {452, "452 4.2.2 The email account is over quota", "mailbox_full"},
      {552, "552 5.3.4 Message size exceeds fixed limit", "too_large"},
      {550, "550 5.7.1 Message rejected as spam", "spam_rejected"},
      {550, "550 5.7.26 Unauthenticated email from x.test is not accepted due to DMARC policy", "sender_auth"},
      {554, "554 5.7.1 Service unavailable; client host blocked using zen.spamhaus.org", "reputation"},
      {554, "554 5.7.1 <a@x.test>: Relay access denied", "relay"},
      {550, "550 5.1.2 Host unknown: domain not found", "dns"},
      {451, "451 4.7.1 Greylisted, try again later", "temporary"},
      {0, "connection failed: Connection refused", "temporary"},
      {554, "554 5.6.0 Message contains a virus", "virus"},
      {554, "554 Transaction failed", "other"},
  };
  for (auto& c : cases) EXPECT_EQ(ov::failure_category(c.code, c.reply), c.category) << c.reply;
}

TEST(DeliveryClassify, ReasonsOfReportedRecipients) {
  EXPECT_EQ(ov::report_reason("5.1.1", "smtp; 550 unknown"), "no_user");
  EXPECT_EQ(ov::report_reason("5.4.4", ""), "bad_domain");
  EXPECT_EQ(ov::report_reason("5.2.2", ""), "mailbox_full");
  EXPECT_EQ(ov::report_reason("5.3.4", ""), "too_big");
  EXPECT_EQ(ov::report_reason("5.7.26", "DMARC"), "auth");
  EXPECT_EQ(ov::report_reason("5.7.1", "rejected as spam"), "spam");
  EXPECT_EQ(ov::report_reason("5.7.1", "access denied"), "policy");
  EXPECT_EQ(ov::report_reason("4.4.1", "connection timed out"), "network");
  EXPECT_EQ(ov::report_reason("5.4.6", "mail loop detected"), "loop");
  EXPECT_EQ(ov::report_reason("5.6.7", ""), "bad_address");
  EXPECT_EQ(ov::report_reason("5.0.0", "?"), "other");
  EXPECT_EQ(ov::enhanced_code("550-5.1.1 no"), "5.1.1");
  EXPECT_EQ(ov::enhanced_code("250 OK 1.2"), "");
}

TEST(DeliverySmtp, DataIsDotStuffedWithCrlfLines) {
  EXPECT_EQ(ov::smtp_data("a\n.b\r\n..c\nd"), "a\r\n..b\r\n...c\r\nd\r\n.\r\n");
  EXPECT_EQ(ov::smtp_data(".\n"), "..\r\n.\r\n");
}

TEST(DeliveryQueue, RetriesBackOffToAnHour) {
  EXPECT_EQ(ov::retry_delay_ms(1), 5 * 60000);
  EXPECT_EQ(ov::retry_delay_ms(2), 10 * 60000);
  EXPECT_EQ(ov::retry_delay_ms(4), 40 * 60000);
  EXPECT_EQ(ov::retry_delay_ms(9), 60 * 60000);
}

TEST(DeliveryReports, AReportThisServerWritesReadsBack) {
  ov::mime_init();
  std::string original = "From: deniz@orvane.test\r\nTo: a@x.test\r\nSubject: Teklif\r\nDate: Tue, 01 Dec 2026 09:00:00 +0000\r\n"
                         "Message-ID: <m1@orvane.test>\r\n\r\nMerhaba\r\n";
  std::string dsn = ov::dsn_message(
      "deniz@orvane.test", "Teslim edilemedi", "Postanız teslim edilemedi.\r\n",
      {{"a@x.test", "failed", "5.1.1", "550 5.1.1 <a@x.test>: User unknown", "relay.test", std::nullopt},
       {"b@x.test", "delayed", "4.2.0", "451 busy", "relay.test", int64_t(1796205600000)}},
      original, 1796119200000);
  auto r = ov::parse_delivery_report(dsn);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["outcome"], "delayed");
  ASSERT_EQ((*r)["recipients"].size(), 2u);
  auto& a = (*r)["recipients"][0];
  EXPECT_EQ(a["address"], "a@x.test");
  EXPECT_EQ(a["action"], "failed");
  EXPECT_EQ(a["reason"], "no_user");
  EXPECT_EQ(a["diagnostic"], "550 5.1.1 <a@x.test>: User unknown");
  EXPECT_EQ(a["remoteMta"], "relay.test");
  EXPECT_TRUE((*r)["recipients"][1]["retryUntil"].is_string());
  EXPECT_EQ((*r)["original"]["subject"], "Teklif");
  EXPECT_FALSE(ov::parse_delivery_report(original));
}

TEST(DeliveryReports, ReadReceiptFields) {
  std::string mdn = "From: a@x.test\r\nSubject: Okundu\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nOkundu\r\n--b\r\nContent-Type: message/disposition-notification\r\n\r\n"
                    "Final-Recipient: rfc822; A@X.test\r\nOriginal-Message-ID: <m1@orvane.test>\r\n"
                    "Disposition: manual-action/MDN-sent-manually; displayed\r\n\r\n--b--\r\n";
  auto r = ov::parse_read_report(mdn);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->original_message_id, "m1@orvane.test");
  EXPECT_EQ(r->recipient, "a@x.test");
  EXPECT_EQ(r->disposition, "displayed");
  EXPECT_FALSE(ov::parse_read_report("From: a@x.test\r\n\r\nMerhaba\r\n"));
}

// A peer that greets, accepts the envelope and closes the connection in the middle of DATA.
TEST(DeliverySmtp, APeerThatBreaksOffLeavesEveryRecipientUnsettled) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(ls, 1);
  std::thread peer([ls] {
    int s = accept(ls, nullptr, nullptr);
    auto say = [&](const char* l) { (void)!write(s, l, strlen(l)); };
    say("220 peer\r\n");
    char buf[4096];
    for (int step = 0; step < 5; ++step) {
      if (read(s, buf, sizeof buf) <= 0) break;
      if (step == 0) say("250 peer\r\n");
      else if (step < 3) say("250 OK\r\n");
      else if (step == 3) say("354 go\r\n");
      else break;  // hang up while the message comes
    }
    close(s);
  });
  ov::SmtpClient c("127.0.0.1", ntohs(addr.sin_port), "orvane.local", 3000);
  ASSERT_TRUE(c.open());
  auto res = c.send("deniz@orvane.test", {"a@x.test"}, "Subject: x\r\n\r\n" + std::string(200000, 'x') + "\r\n");
  peer.join();
  close(ls);
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].reply.code, 0);
  EXPECT_TRUE(res[0].reply.temporary());
  EXPECT_FALSE(c.is_open());
}

}  // namespace
