// Drafts and sending over real TLS: the MIME that reaches a local recipient, Bcc kept only in
// Sent, threading headers, outside domains on the outbound list, forwards, draft replacement
// and the refusals that send nothing.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Adds Kaan as a third account, used as a hidden recipient. He has no session from the fixture, so
// tests that look into his inbox sign him in first.
class ComposeApiTest : public ovt::TwoAccountsTest {
 protected:
  void SetUp() override {
    // Must come first: it starts the server that create_account() talks to.
    TwoAccountsTest::SetUp();
    srv->create_account("kaan@orvane.test", "Kaan-Parola-1");
  }
  // Fetches a message's MIME source as Deniz or Ekin. With json=1 the source arrives in a JSON
  // field. The uid has to come from that same person's folder, since the two mailboxes are
  // separate.
  std::string raw_of(const std::string& folder, int64_t uid, bool ekin = false) {
    std::string q = "/raw?folder=" + folder + "&uid=" + std::to_string(uid) + "&json=1";
    return (ekin ? as_ekin("GET", q) : call("GET", q)).body["source"];
  }
};

TEST_F(ComposeApiTest, ALocalRecipientGetsTheMessageAtOnceAndSentKeepsTheBcc) {
  // In these initialisers a lone string in braces becomes an array of one, and the additional
  // braces around the attachment make a list holding one object.
  json body = {{"to", {"ekin@orvane.test"}},
               {"bcc", {"kaan@orvane.test"}},
               {"subject", "Hafta sonu planı"},
               {"html", "<div>Merhaba <b>Ekin</b></div>"},
               {"text", "Merhaba Ekin"},
               {"fromName", "Deniz Yılmaz"},
               {"replyToAddress", {"deniz.yanit@orvane.test"}},
               {"organization", "Kuzey Ltd."},
               {"priority", "high"},
               {"readReceipt", true},
               {"attachments", {{{"filename", "not.txt"}, {"contentType", "text/plain"}, {"content", "bm90IGnDp2VyacSfaQ=="}}}}};
  auto r = call("POST", "/send", body);
  ASSERT_EQ(r.status, 200) << r.raw;
  // One result for each recipient, the hidden one included.
  EXPECT_EQ(r.body["results"].size(), 2u);

  auto inbox = items("inbox", true);
  ASSERT_EQ(inbox.size(), 1u);
  int64_t uid = inbox[0]["uid"];
  auto d = as_ekin("GET", "/message?folder=inbox&uid=" + std::to_string(uid)).body;
  EXPECT_EQ(d["subject"], "Hafta sonu planı");
  EXPECT_EQ(d["from"]["name"], "Deniz Yılmaz");
  // fromName changes the displayed name only; the address stays that of the sending account.
  EXPECT_EQ(d["from"]["address"], "deniz@orvane.test");
  EXPECT_EQ(d["replyTo"][0]["address"], "deniz.yanit@orvane.test");
  EXPECT_EQ(d["priority"], "high");
  // The request says just true; the recipient sees the sender's address as the place for the
  // receipt.
  EXPECT_EQ(d["readReceiptTo"], "deniz@orvane.test");
  EXPECT_EQ(d["bcc"].size(), 0u);
  ASSERT_EQ(d["attachments"].size(), 1u);
  EXPECT_EQ(d["attachments"][0]["filename"], "not.txt");
  EXPECT_NE(d["html"].get<std::string>().find("<b>Ekin</b>"), std::string::npos);
  std::string raw = raw_of("inbox", uid, true);
  EXPECT_NE(raw.find("Organization: Kuzey Ltd."), std::string::npos) << raw;
  // Searches the whole source and not just a Bcc header, so the address turning up anywhere in
  // Ekin's copy fails the test.
  EXPECT_EQ(raw.find("kaan@orvane.test"), std::string::npos) << "Bcc must not reach the recipients";
  // The reply gives the id without angle brackets, which the header needs. The search is
  // case-sensitive, so the header must be spelled Message-Id.
  EXPECT_NE(raw.find("Message-Id: <" + r.body["messageId"].get<std::string>() + ">"), std::string::npos) << raw;

  auto sent = items("sent");
  ASSERT_EQ(sent.size(), 1u);
  // Sent holds a different copy from the one delivered, with the hidden recipient kept for the
  // sender.
  EXPECT_NE(raw_of("sent", sent[0]["uid"]).find("Bcc: kaan@orvane.test"), std::string::npos);
  auto kaan = srv->sign_in("kaan@orvane.test", "Kaan-Parola-1");
  auto k = srv->api("GET", "/v1/accounts/" + kaan["account"]["id"].get<std::string>() + "/messages?folder=inbox", std::nullopt,
                    kaan["token"], "en");
  // Proves that the Bcc recipient was served and not merely stripped from the headers.
  EXPECT_EQ(k.body["items"].size(), 1u);
}

TEST_F(ComposeApiTest, AReplyCarriesThreadingHeadersAndMarksTheSourceAnswered) {
  // The first message in a fresh inbox, which is why the reply and the lookups below can name it
  // as uid 1. Its own References entry makes the chain two ids long.
  srv->deliver("deniz@orvane.test",
               "From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: Soru\r\nMessage-ID: <kok@orvane.test>\r\n"
               "References: <ilk@orvane.test>\r\nContent-Type: text/plain\r\n\r\nNasılsın?\r\n");
  // inReplyTo and references become headers for the recipient, while replyTo points at the source
  // message in the sender's mailbox by folder and uid. The address for answers is a separate
  // field, replyToAddress.
  auto r = call("POST", "/send",
                json{{"to", {"ekin@orvane.test"}},
                     {"subject", "Re: Soru"},
                     {"text", "İyiyim"},
                     {"inReplyTo", "kok@orvane.test"},
                     {"references", {"ilk@orvane.test", "kok@orvane.test"}},
                     {"replyTo", {{"folder", "inbox"}, {"uid", 1}}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  auto got = items("inbox", true);
  ASSERT_EQ(got.size(), 1u);
  auto d = as_ekin("GET", "/message?folder=inbox&uid=" + std::to_string(got[0]["uid"].get<int64_t>())).body;
  EXPECT_EQ(d["inReplyTo"], "kok@orvane.test");
  // The chain must keep its order, oldest first, and the ids are read back without angle brackets.
  EXPECT_EQ(d["references"], json::array({"ilk@orvane.test", "kok@orvane.test"}));
  EXPECT_EQ(call("GET", "/message?folder=inbox&uid=1").body["answered"], true);
  // The reply lands in the thread of the original in the sender's own mailbox.
  auto sent = items("sent");
  EXPECT_EQ(sent[0]["threadId"], call("GET", "/message?folder=inbox&uid=1").body["threadId"]);
}

TEST_F(ComposeApiTest, RecipientsKeepTheirDisplayNamesInTheHeadersAndInSent) {
  auto r = call("POST", "/send", json{{"to", {"\"Ekin Aksoy\" <ekin@orvane.test>"}},
                                      {"cc", {"Kaan Çelik <kaan@orvane.test>", "\"Aksoy, \\\"Ekin\\\"\" <biri@baska.example>"}},
                                      {"subject", "Adlar"},
                                      {"text", "x"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  auto got = items("inbox", true);
  ASSERT_EQ(got.size(), 1u);
  std::string raw = raw_of("inbox", got[0]["uid"], true);
  EXPECT_NE(raw.find("To: Ekin Aksoy <ekin@orvane.test>"), std::string::npos) << raw;
  // Outside ASCII the name is encoded (RFC 2047); a comma or a quote in it is quoted.
  EXPECT_NE(raw.find("Cc: Kaan =?"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("Çelik"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\"Aksoy, \\\"Ekin\\\"\""), std::string::npos) << raw;
  auto d = as_ekin("GET", "/message?folder=inbox&uid=" + std::to_string(got[0]["uid"].get<int64_t>())).body;
  EXPECT_EQ(d["cc"][0]["name"], "Kaan Çelik");
  EXPECT_EQ(d["cc"][1]["name"], "Aksoy, \"Ekin\"");

  auto sent = items("sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to"][0], (json{{"name", "Ekin Aksoy"}, {"address", "ekin@orvane.test"}}));
  EXPECT_EQ(srv->admin("GET", "/outbound").body[0]["to"], json::array({"biri@baska.example"}));

  // A scheduled send takes the same form.
  auto s = call("POST", "/scheduled", json{{"to", {"\"Ekin Aksoy\" <ekin@orvane.test>"}}, {"subject", "Sonra"}, {"text", "x"},
                                           {"sendAt", srv->server_now() + 3600000}});
  EXPECT_EQ(s.status, 201) << s.raw;
}

// One message with an outside and a local recipient is split by domain: the first is queued, the
// second is delivered at once, and Sent still gets a single copy.
TEST_F(ComposeApiTest, OutsideDomainsGoOnTheOutboundList) {
  auto r = call("POST", "/send", json{{"to", {"biri@baska.example"}}, {"cc", {"ekin@orvane.test"}}, {"subject", "Dış"}, {"text", "x"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  auto out = srv->admin("GET", "/outbound").body;
  ASSERT_EQ(out.size(), 1u);
  // Ekin must be absent here, or she would be sent the message a second time.
  EXPECT_EQ(out[0]["to"], json::array({"biri@baska.example"}));
  EXPECT_EQ(out[0]["subject"], "Dış");
  EXPECT_EQ(items("inbox", true).size(), 1u);
  EXPECT_EQ(items("sent").size(), 1u);
}

TEST_F(ComposeApiTest, RefusedSendsChangeNothing) {
  struct Case {
    const char* name;
    json body;
    int status;
  } cases[] = {
      {"no recipient", {{"subject", "x"}}, 400},
      {"bad address", {{"to", {"ekin@"}}}, 400},
      {"a name with a bad address", {{"to", {"Ekin <ekin@>"}}}, 400},
      {"a name with no address", {{"to", {"Ekin Aksoy <>"}}}, 400},
      {"address with a header break", {{"to", {"ekin@orvane.test\r\nBcc: kaan@orvane.test"}}}, 400},
      {"subject over 300", {{"to", {"ekin@orvane.test"}}, {"subject", std::string(301, 'a')}}, 400},
      {"bad priority", {{"to", {"ekin@orvane.test"}}, {"priority", "urgent"}}, 400},
      {"bad attachment", {{"to", {"ekin@orvane.test"}}, {"attachments", {{{"filename", "a"}, {"content", "%%%"}}}}}, 400},
      {"replaceUid is for drafts", {{"to", {"ekin@orvane.test"}}, {"replaceUid", 1}}, 400},
      {"unknown field", {{"to", {"ekin@orvane.test"}}, {"colour", "red"}}, 400},
      {"forward from a missing message", {{"to", {"ekin@orvane.test"}}, {"forwardFrom", {{"folder", "inbox"}, {"uid", 9}}},
                                          {"forwardAttachments", {0}}}, 404},
  };
  for (auto& c : cases) EXPECT_EQ(call("POST", "/send", c.body).status, c.status) << c.name;
  EXPECT_EQ(items("inbox", true).size(), 0u);
  EXPECT_EQ(items("sent").size(), 0u);
  EXPECT_EQ(srv->admin("GET", "/outbound").body.size(), 0u);
}

// Unlike an address, a subject with a line break is accepted and flattened: "Selam\r\nBcc: ..."
// becomes "Selam Bcc: ...", with one space for the break.
TEST_F(ComposeApiTest, ALineBreakInTheSubjectStartsNoHeader) {
  auto r = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", "Selam\r\nBcc: kaan@orvane.test"}, {"text", "x"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  auto got = items("inbox", true);
  ASSERT_EQ(got.size(), 1u);
  std::string raw = raw_of("inbox", got[0]["uid"], true);
  // The leading newline matters: "Bcc:" itself rightly stays in the source as part of the subject,
  // and only at the start of a line would it be a header.
  EXPECT_EQ(raw.find("\nBcc:"), std::string::npos) << raw;
  EXPECT_EQ(got[0]["subject"], "Selam Bcc: kaan@orvane.test");
  auto kaan = srv->sign_in("kaan@orvane.test", "Kaan-Parola-1");
  auto k = srv->api("GET", "/v1/accounts/" + kaan["account"]["id"].get<std::string>() + "/messages?folder=inbox", std::nullopt,
                    kaan["token"], "en");
  // Kaan's empty inbox shows that the text did not add him as a recipient either.
  EXPECT_EQ(k.body["items"].size(), 0u);
}

TEST_F(ComposeApiTest, AForwardTakesTheChosenAttachmentsAndTheOriginal) {
  srv->deliver("deniz@orvane.test",
               "From: a@kuzey.example\r\nTo: deniz@orvane.test\r\nSubject: Fatura: Mart/2026\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nEkte.\r\n"
               "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=bir.pdf\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQ=\r\n"
               "--b\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=iki.csv\r\n\r\na,b\r\n--b--\r\n");
  // forwardAttachments counts from zero, so {1} picks iki.csv and leaves out bir.pdf.
  // attachOriginal separately adds the whole source message as a file.
  auto r = call("POST", "/send",
                json{{"to", {"ekin@orvane.test"}},
                     {"subject", "Fwd: Fatura"},
                     {"html", "<div>Bak</div>"},
                     {"forwardFrom", {{"folder", "inbox"}, {"uid", 1}}},
                     {"forwardAttachments", {1}},
                     {"attachOriginal", {{"folder", "inbox"}, {"uid", 1}}}});
  ASSERT_EQ(r.status, 200) << r.raw;
  auto got = items("inbox", true);
  auto d = as_ekin("GET", "/message?folder=inbox&uid=" + std::to_string(got[0]["uid"].get<int64_t>())).body;
  ASSERT_EQ(d["attachments"].size(), 2u) << d["attachments"].dump();
  EXPECT_EQ(d["attachments"][0]["filename"], "iki.csv");
  // The file name comes from the original's subject, not the forward's. Characters unfit for file
  // names give way to single spaces: "Fatura: Mart/2026" becomes "Fatura Mart 2026".
  EXPECT_EQ(d["attachments"][1]["filename"], "Fatura Mart 2026.eml");
}

TEST_F(ComposeApiTest, ADraftIsReplacedNotDuplicatedAndGivesBackItsAttachments) {
  json body = {{"to", {"ekin@orvane.test"}}, {"bcc", {"kaan@orvane.test"}}, {"subject", "Taslak 1"}, {"html", "<div>a</div>"},
               {"attachments", {{{"filename", "a.bin"}, {"contentType", "application/octet-stream"}, {"content", "AAEC"}}}}};
  auto first = call("POST", "/drafts", body);
  ASSERT_EQ(first.status, 200) << first.raw;
  body["subject"] = "Taslak 2";
  // Names the draft that this save supersedes, using the uid from the first reply.
  body["replaceUid"] = first.body["uid"];
  auto second = call("POST", "/drafts", body);
  ASSERT_EQ(second.status, 200) << second.raw;
  auto drafts = items("drafts");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0]["subject"], "Taslak 2");
  // The second reply must give the uid under which the draft is now stored, because a further save
  // has to name that one in replaceUid.
  EXPECT_EQ(drafts[0]["uid"], second.body["uid"]);
  auto d = call("GET", "/message?folder=drafts&uid=" + std::to_string(second.body["uid"].get<int64_t>())).body;
  EXPECT_EQ(d["draft"], true);
  // A draft shows its Bcc to its owner, so that editing can go on with the full list of
  // recipients.
  EXPECT_EQ(d["bcc"][0]["address"], "kaan@orvane.test");
  // only=0 asks for the attachment at index 0, whose content is returned for editing.
  auto atts = call("GET", "/draft-attachments?folder=drafts&uid=" + std::to_string(second.body["uid"].get<int64_t>()) + "&only=0");
  ASSERT_EQ(atts.status, 200) << atts.raw;
  ASSERT_EQ(atts.body["attachments"].size(), 1u);
  EXPECT_EQ(atts.body["attachments"][0]["content"], "AAEC");
  // The size counts decoded bytes: the four Base64 characters of "AAEC" stand for three.
  EXPECT_EQ(atts.body["attachments"][0]["size"], 3);
  // A draft needs no recipient, and a replaceUid that is gone already is no error.
  auto empty = call("POST", "/drafts", json{{"subject", "Boş"}, {"replaceUid", 999}});
  EXPECT_EQ(empty.status, 200) << empty.raw;
  // With nothing to replace, the save simply adds a draft, so "Taslak 2" and "Boş" are both there.
  EXPECT_EQ(items("drafts").size(), 2u);
  // Saving a draft that names Ekin must not deliver anything to her.
  EXPECT_EQ(items("inbox", true).size(), 0u);
}

TEST_F(ComposeApiTest, AttachmentsOverTheConfiguredLimitAreRefused) {
  ASSERT_EQ(srv->admin("PUT", "/webmail-config", R"({"genel":{"ek_en_buyuk_mb":1}})").status, 204);
  // Used for its length only. The loop makes 1,100,000 / 3 = 366,666 groups, which decode to
  // 1,099,998 bytes, above one megabyte whether that is counted as 1,000,000 or 1,048,576.
  std::string big(1100000, 'a');
  std::string b64 = "";
  // 'aaa' is 'YWFh' in Base64.
  for (size_t i = 0; i < big.size() / 3; ++i) b64 += "YWFh";
  auto r = call("POST", "/send",
                json{{"to", {"ekin@orvane.test"}}, {"attachments", {{{"filename", "b.txt"}, {"content", b64}}}}});
  // Too large has its own status, apart from the 400 given for content that is not valid Base64.
  EXPECT_EQ(r.status, 413) << r.raw;
  EXPECT_EQ(items("inbox", true).size(), 0u);
}

}  // namespace

// The fixture lives in the unnamed namespace closed above, but it remains visible in the rest of
// this source file.
TEST_F(ComposeApiTest, ImagesInTheTextTravelAsRelatedPartsAndComeBackInTheText) {
  // A 1×1 PNG, used twice in the text: it travels once. A data: URL outside a src stays text.
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  std::string src = "data:image/png;base64," + png;
  // The two src attributes are written differently, one with double quotes and one with single
  // quotes and spaces around the equals sign. Both forms must be recognised.
  json body = {{"to", {"ekin@orvane.test"}},
               {"subject", "Resimli"},
               {"html", "<div><img src=\"" + src + "\" alt=\"a\"> ve <img src = '" + src +
                            "'> <p>data:image/png;base64,AAAA yazısı</p></div>"},
               {"text", "Resimli"}};
  auto r = call("POST", "/send", body);
  ASSERT_EQ(r.status, 200) << r.raw;
  auto got = items("inbox", true);
  ASSERT_EQ(got.size(), 1u);
  std::string raw = raw_of("inbox", got[0]["uid"], true);
  EXPECT_NE(raw.find("multipart/related"), std::string::npos);
  // Looks for the start of this PNG's data and not just the data: prefix, since the paragraph's
  // own "data:image/png;base64,AAAA" is meant to stay.
  EXPECT_EQ(raw.find("data:image/png;base64,iVBOR"), std::string::npos) << "the image left as a data: URL";
  EXPECT_NE(raw.find("cid:img1."), std::string::npos) << raw;
  size_t cid_header = raw.find("Content-Id: <img1.");
  // Header names are case-insensitive, so either spelling is accepted.
  if (cid_header == std::string::npos) cid_header = raw.find("Content-ID: <img1.");
  EXPECT_NE(cid_header, std::string::npos) << raw;
  // A second part would be numbered img2, so its absence shows that the repeated image was
  // recognised.
  EXPECT_EQ(raw.find("<img2."), std::string::npos) << "the same image twice travels once";

  // Read back, the text shows the image again and no attachment is listed for it.
  auto d = as_ekin("GET", "/message?folder=inbox&uid=" + std::to_string(got[0]["uid"].get<int64_t>()));
  ASSERT_EQ(d.status, 200) << d.raw;
  std::string html = d.body["html"];
  EXPECT_NE(html.find("src=\"data:image/png;base64,"), std::string::npos) << html;
  EXPECT_NE(html.find("data:image/png;base64,AAAA yazısı"), std::string::npos) << "text that is no src is kept";
  // The image part belongs to the text, so listing it would offer the reader a file the sender
  // never attached.
  EXPECT_EQ(d.body["attachments"].size(), 0u) << d.raw;
}

TEST_F(ComposeApiTest, ADeliveryNotificationAndAFollowUpAreWhatTheSenderAskedFor) {
  // Read before sending and from the server's own clock, the one the due time is compared with
  // below.
  auto now = srv->admin("GET", "/clock").body["now"].get<int64_t>();
  json body = {{"to", {"ekin@orvane.test", "biri@uzak.example"}}, {"subject", "Takip"}, {"text", "x"}, {"dsn", true}, {"followUpDays", 3}};
  ASSERT_EQ(call("POST", "/send", body).status, 200);
  // The report names the local recipient that got it, not the one only queued for outside.
  auto inbox = items("inbox");
  // The report arrives in the sender's inbox, which was empty before, so it is the only message
  // there.
  ASSERT_EQ(inbox.size(), 1u) << inbox.dump();
  std::string raw = raw_of("inbox", inbox[0]["uid"]);
  EXPECT_NE(raw.find("report-type=delivery-status"), std::string::npos) << raw;
  // Matching the three fields as one string with their line breaks ties the status to this
  // recipient and not to some other block of the report.
  EXPECT_NE(raw.find("Final-Recipient: rfc822; ekin@orvane.test\r\nAction: delivered\r\nStatus: 2.0.0"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("biri@uzak.example\r\nAction"), std::string::npos) << raw;
  auto items_due = call("GET", "/scheduled").body;
  ASSERT_EQ(items_due.size(), 1u) << items_due.dump();
  EXPECT_EQ(items_due[0]["kind"], "followup");
  EXPECT_EQ(items_due[0]["subject"], "Takip");
  // Three days are 259,200,000 ms. The minute of tolerance allows for the time between reading the
  // clock and sending.
  EXPECT_NEAR(static_cast<double>(items_due[0]["dueAt"].get<int64_t>() - now), 3 * 86400000.0, 60000.0);

  // Without either nothing more arrives and nothing waits.
  ASSERT_EQ(call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", "Yalın"}, {"text", "x"}}).status, 200);
  // Both counts stay at one, left over from the first send.
  EXPECT_EQ(items("inbox").size(), 1u);
  EXPECT_EQ(call("GET", "/scheduled").body.size(), 1u);
}

// A follow-up fires once when its day comes on the server clock: it leaves the scheduled
// items and the sign-out counts and becomes a sent alert until dismissed. A reply that comes
// first ends it.
TEST_F(ComposeApiTest, AFollowUpFiresOnceWhenDueAndAReplyEndsIt) {
  auto send = [&](const std::string& subject) {
    auto r = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", subject}, {"text", "x"}, {"followUpDays", 1}});
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  };
  auto alerts = [&] { return call("GET", "/sent-alerts").body["followups"]; };
  auto scheduled = [&] { return call("GET", "/scheduled").body; };

  json unanswered = send("Yanıtsız");
  json answered = send("Yanıtlanan");
  ASSERT_EQ(scheduled().size(), 2u);

  // Ekin answers the second one: its reminder goes at once.
  auto reply = as_ekin("POST", "/send",
                       json{{"to", {"deniz@orvane.test"}},
                            {"subject", "Re: Yanıtlanan"},
                            {"text", "tamam"},
                            {"inReplyTo", answered["messageId"]},
                            {"references", {answered["messageId"]}}});
  ASSERT_EQ(reply.status, 200) << reply.raw;
  auto left = scheduled();
  ASSERT_EQ(left.size(), 1u) << left.dump();
  EXPECT_EQ(left[0]["subject"], "Yanıtsız");

  // Not due yet: nothing fires.
  srv->advance_clock(86400000 - 3600000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(alerts().size(), 0u);
  EXPECT_EQ(scheduled().size(), 1u);

  srv->advance_clock(3600000 + 60000);
  ASSERT_TRUE(ovt::eventually([&] { return scheduled().empty(); })) << scheduled().dump();
  auto a = alerts();
  ASSERT_EQ(a.size(), 1u) << a.dump();
  EXPECT_EQ(a[0]["kind"], "noreply");
  EXPECT_EQ(a[0]["subject"], "Yanıtsız");
  EXPECT_EQ(a[0]["rcpt"], "ekin@orvane.test");
  EXPECT_EQ(a[0]["rcptCount"], 1);
  EXPECT_EQ(a[0]["uid"], unanswered["sent"]["uid"]);
  EXPECT_GT(a[0]["sentAt"].get<int64_t>(), 0);
  EXPECT_EQ(srv->api("GET", "/v1/devices/me/pending", std::nullopt, token).body[0]["followup"], 0);

  // Once: later ticks raise no second alert.
  srv->advance_clock(7 * 86400000LL);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(alerts().size(), 1u);

  std::string id = a[0]["id"];
  EXPECT_EQ(call("POST", "/sent-alerts/seen", json{{"kind", "followup"}, {"id", id}}).status, 204);
  EXPECT_EQ(alerts().size(), 0u);
  EXPECT_EQ(call("POST", "/sent-alerts/seen", json{{"kind", "followup"}, {"id", id}}).status, 404);
  EXPECT_EQ(call("POST", "/sent-alerts/seen", json{{"kind", "başka"}}).status, 400);
}

// A reply that lands in Junk (its sender is blocked) does not end the reminder silently: it
// becomes an alert of kind junk pointing at the reply, and the reminder leaves the list.
TEST_F(ComposeApiTest, AReplyInJunkTurnsTheFollowUpIntoAnAlertAboutIt) {
  auto sent = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", "Teklif"}, {"text", "x"}, {"followUpDays", 3}});
  ASSERT_EQ(sent.status, 200) << sent.raw;
  ASSERT_EQ(call("POST", "/blacklist", json{{"pattern", "ekin@orvane.test"}}).status / 100, 2);
  ASSERT_EQ(as_ekin("POST", "/send",
                    json{{"to", {"deniz@orvane.test"}}, {"subject", "Re: Teklif"}, {"text", "olur"}, {"inReplyTo", sent.body["messageId"]}})
                .status,
            200);
  auto junk = items("junk");
  ASSERT_EQ(junk.size(), 1u) << junk.dump();
  EXPECT_EQ(call("GET", "/scheduled").body.size(), 0u);
  auto a = call("GET", "/sent-alerts").body["followups"];
  ASSERT_EQ(a.size(), 1u) << a.dump();
  EXPECT_EQ(a[0]["kind"], "junk");
  EXPECT_EQ(a[0]["subject"], "Teklif");
  EXPECT_EQ(a[0]["uid"], junk[0]["uid"]);
}
