// Rules, the quarantine and the folder tools over real TLS: rules on delivery and their
// order, forwards behind the password, apply-now, hostile patterns, held mail released and
// deleted, and bulk runs that touch only the counted set.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;

namespace {

std::string mail(const std::string& from, const std::string& subject, const std::string& body = "Merhaba",
                 const std::string& extra = "") {
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMessage-ID: <" + std::to_string(rand()) + "@x>\r\n" + extra +
         "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

std::string with_attachment(const std::string& from, const std::string& subject, const std::string& filename,
                            const std::string& content = "TVqQAAMAAAAEAAAA") {
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
         "\r\nMessage-ID: <" + std::to_string(rand()) + "@x>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nEkte.\r\n"
         "--b1\r\nContent-Type: application/octet-stream; name=\"" + filename + "\"\r\n"
         "Content-Disposition: attachment; filename=\"" + filename + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         content + "\r\n--b1--\r\n";
}

json move_rule(const std::string& name, const std::string& subject, const std::string& folder, bool stop = false) {
  json actions = json::array({{{"type", "move"}, {"folder", folder}}});
  if (stop) actions.push_back({{"type", "stop"}});
  return {{"name", name}, {"enabled", true}, {"join", "and"},
          {"rules", json::array({{{"field", "subject"}, {"op", "contains"}, {"value", subject}}})}, {"actions", actions}};
}

class RulesApiTest : public ovt::TwoAccountsTest {
 protected:
  void SetUp() override {
    TwoAccountsTest::SetUp();
    for (auto* f : {"Faturalar", "Bulten"}) ASSERT_EQ(call("POST", "/folders", json{{"name", f}}).status, 201);
  }
  size_t count(const std::string& folder) { return items(folder).size(); }
  json subjects(const std::string& folder) {
    json out = json::array();
    for (auto& m : items(folder)) out.push_back(m["subject"]);
    return out;
  }
  json quarantined(const std::string& dir = "incoming", int offset = 0) {
    return call("GET", "/quarantine/" + dir + "?offset=" + std::to_string(offset)).body;
  }
};

TEST_F(RulesApiTest, ARuleMovesMatchingNewMailAndADisabledOneDoesNot) {
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("Faturalar", "fatura", "Faturalar")}}).status, 201);
  srv->deliver("deniz@orvane.test", mail("a@firma.example", "Mart faturası"));
  srv->deliver("deniz@orvane.test", mail("a@firma.example", "Toplantı"));
  EXPECT_EQ(subjects("Faturalar"), json({"Mart faturası"}));
  EXPECT_EQ(subjects("inbox"), json({"Toplantı"}));

  ASSERT_EQ(call("POST", "/filters/state", json{{"name", "Faturalar"}, {"enabled", false}}).status, 204);
  srv->deliver("deniz@orvane.test", mail("a@firma.example", "Nisan faturası"));
  EXPECT_EQ(count("Faturalar"), 1u);
  EXPECT_EQ(count("inbox"), 2u);
  auto list = call("GET", "/filters").body;
  EXPECT_EQ(list["supported"], true);
  EXPECT_EQ(list["writable"], true);
  EXPECT_EQ(list["filters"][0]["enabled"], false);
  EXPECT_EQ(list["limits"]["rules"], 10);
}

TEST_F(RulesApiTest, ReorderChangesWhichRuleWinsWithStop) {
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("A", "kampanya", "Faturalar", true)}}).status, 201);
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("B", "kampanya", "Bulten", true)}}).status, 201);
  srv->deliver("deniz@orvane.test", mail("x@y.example", "kampanya 1"));
  EXPECT_EQ(count("Faturalar"), 1u);
  EXPECT_EQ(count("Bulten"), 0u);

  ASSERT_EQ(call("POST", "/filters/order", json{{"names", {"B", "A"}}}).status, 204);
  srv->deliver("deniz@orvane.test", mail("x@y.example", "kampanya 2"));
  EXPECT_EQ(subjects("Bulten"), json({"kampanya 2"}));
  EXPECT_EQ(call("GET", "/filters").body["filters"][0]["name"], "B");
  // An order that leaves a rule out, or names one that is not there, changes nothing.
  EXPECT_EQ(call("POST", "/filters/order", json{{"names", {"B"}}}).status, 409);
  EXPECT_EQ(call("POST", "/filters/order", json{{"names", {"B", "C"}}}).status, 409);
  EXPECT_EQ(call("GET", "/filters").body["filters"][0]["name"], "B");
}

TEST_F(RulesApiTest, BadRulesAreRefusedWithATextAndNothingIsSaved) {
  struct Case {
    const char* name;
    json filter;
    int status;
  };
  json bad_regex = move_rule("R", "x", "Faturalar");
  bad_regex["rules"][0] = {{"field", "subject"}, {"op", "not_regex"}, {"value", "(fatura"}};
  json backref = move_rule("R", "x", "Faturalar");
  backref["rules"][0] = {{"field", "body"}, {"op", "regex"}, {"value", "(a)\\1"}};
  json no_folder = move_rule("R", "x", "Yok-Boyle");
  json bad_field = move_rule("R", "x", "Faturalar");
  bad_field["rules"][0]["field"] = "date";
  json stop_first = move_rule("R", "x", "Faturalar");
  stop_first["actions"] = json::array({{{"type", "stop"}}, {{"type", "discard"}}});
  json bad_forward = move_rule("R", "x", "Faturalar");
  bad_forward["actions"] = json::array({{{"type", "forward"}, {"to", "biri @x.example"}}});
  json drafts = move_rule("R", "x", "drafts");
  const Case cases[] = {{"unbalanced pattern", bad_regex, 400}, {"back-reference", backref, 400},
                        {"missing folder", no_folder, 404},     {"unknown field", bad_field, 400},
                        {"stop not last", stop_first, 400},     {"malformed forward", bad_forward, 400},
                        {"into Drafts", drafts, 400}};
  for (auto& c : cases) {
    auto r = call("POST", "/filters", json{{"filter", c.filter}});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.body["error"].is_string()) << c.name;
  }
  EXPECT_EQ(call("POST", "/filters", json{{"filter", bad_regex}}).body["code"], "bad_regex");
  EXPECT_EQ(call("GET", "/filters").body["filters"].size(), 0u);
  // Names are unique without regard to case.
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("Fatura", "x", "Faturalar")}}).status, 201);
  EXPECT_EQ(call("POST", "/filters", json{{"filter", move_rule("FATURA", "y", "Faturalar")}}).status, 409);
}

TEST_F(RulesApiTest, TheRuleCountLimitIsReportedAndKept) {
  ASSERT_EQ(srv->admin("PUT", "/rule-limits", json{{"filters", 1}, {"rules", 2}}.dump()).status, 204);
  auto limits = call("GET", "/filters").body["limits"];
  EXPECT_EQ(limits["filters"], 1);
  EXPECT_EQ(limits["rules"], 2);
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("Bir", "x", "Faturalar")}}).status, 201);
  EXPECT_EQ(call("POST", "/filters", json{{"filter", move_rule("İki", "y", "Faturalar")}}).status, 409);
  json three = move_rule("Bir", "x", "Faturalar");
  for (int i = 0; i < 2; ++i) three["rules"].push_back({{"field", "to"}, {"op", "contains"}, {"value", "z"}});
  EXPECT_EQ(call("PUT", "/filters", json{{"originalName", "Bir"}, {"filter", three}}).status, 400);
  EXPECT_EQ(srv->admin("PUT", "/rule-limits", json{{"rules", 0}}.dump()).status, 400);
}

TEST_F(RulesApiTest, TheKnownBadLinkListCanBeReplaced) {
  ASSERT_EQ(srv->admin("PUT", "/bad-link-domains", json{{"domains", {"Sahte-Banka.example"}}}.dump()).status, 204);
  std::string html = "From: a@b.example\r\nTo: deniz@orvane.test\r\nSubject: hesap\r\nContent-Type: text/html\r\n\r\n"
                     "<a href=\"https://giris.sahte-banka.example/\">giriş</a>\r\n";
  EXPECT_TRUE(srv->deliver("deniz@orvane.test", html)["quarantined"].is_string());
  EXPECT_EQ(quarantined()["quarantines"][0]["reasons"], json({"bad_links"}));
  // The default list is replaced, not added to.
  std::string old = "From: a@b.example\r\nTo: deniz@orvane.test\r\nSubject: eski\r\n\r\nhttps://phish.example/x\r\n";
  EXPECT_FALSE(srv->deliver("deniz@orvane.test", old).contains("quarantined"));

  // It is the link check's list too, and the link check's hosts are the classifier's.
  auto check = [&](const std::string& url) { return call("POST", "/link-check", json{{"url", url}}).body; };
  EXPECT_EQ(check("https://www.sahte-banka.example/giris"), (json{{"listed", true}, {"category", nullptr}}));
  EXPECT_EQ(check("https://phish.example/"), (json{{"listed", false}, {"category", nullptr}}));
  ASSERT_EQ(srv->admin("PUT", "/link-check/hosts", json{{"hosts", {{{"host", "kotu.test"}, {"category", "oltalama"}}}}}.dump()).status, 204);
  EXPECT_EQ(check("https://a.kotu.test/"), (json{{"listed", true}, {"category", "oltalama"}}));
  std::string linked = "From: a@b.example\r\nTo: deniz@orvane.test\r\nSubject: kötü\r\n\r\nhttps://a.kotu.test/x\r\n";
  EXPECT_TRUE(srv->deliver("deniz@orvane.test", linked)["quarantined"].is_string());
}

TEST_F(RulesApiTest, ACatastrophicPatternDoesNotStallDelivery) {
  json f = move_rule("Kötü", "x", "Faturalar");
  f["rules"][0] = {{"field", "body"}, {"op", "regex"}, {"value", "^(a+)+\\s*$"}};
  ASSERT_EQ(call("POST", "/filters", json{{"filter", f}}).status, 201);
  // A backtracking engine would need about 2^200000 steps for this body.
  auto d = srv->deliver("deniz@orvane.test", mail("x@y.example", "uzun", std::string(200000, 'a') + "!"));
  EXPECT_EQ(d["folder"], "INBOX");
  srv->deliver("deniz@orvane.test", mail("x@y.example", "kısa", "aaaa"));
  EXPECT_EQ(subjects("Faturalar"), json({"kısa"}));
}

TEST_F(RulesApiTest, ANewForwardAddressNeedsTheCurrentPasswordAndForwardsAreRealSends) {
  json f = move_rule("Ekine", "ilet", "INBOX");
  f["actions"] = json::array({{{"type", "forward"}, {"to", "ekin@orvane.test"}}});
  EXPECT_EQ(call("POST", "/filters", json{{"filter", f}}).body["code"], "password_required");
  EXPECT_EQ(call("POST", "/filters", json{{"filter", f}, {"password", "yanlis"}}).body["code"], "wrong_password");
  ASSERT_EQ(call("POST", "/filters", json{{"filter", f}, {"password", "Deniz-Parola-1"}}).status, 201);
  // Editing the rule without adding an address needs no password; a new address does.
  json renamed = f;
  renamed["name"] = "Ekine ilet";
  EXPECT_EQ(call("PUT", "/filters", json{{"originalName", "Ekine"}, {"filter", renamed}}).status, 200);
  json other = renamed;
  other["actions"][0]["to"] = "baska@dis.example";
  EXPECT_EQ(call("PUT", "/filters", json{{"originalName", "Ekine ilet"}, {"filter", other}}).status, 400);

  srv->deliver("deniz@orvane.test", mail("x@y.example", "lütfen ilet"));
  ASSERT_TRUE(ovt::eventually([&] { return items("inbox", true).size() == 1; }));
  EXPECT_EQ(items("inbox", true)[0]["subject"], "lütfen ilet");
  // A forward alone keeps no copy: the message reaches Deniz's inbox only with a move to it.
  EXPECT_EQ(count("inbox"), 0u);

  // Two accounts forwarding to each other do not loop: the message that comes back stays.
  json back = move_rule("Geri", "ilet", "INBOX");
  back["actions"] = json::array({{{"type", "forward"}, {"to", "deniz@orvane.test"}}});
  ASSERT_EQ(as_ekin("POST", "/filters", json{{"filter", back}, {"password", "Ekin-Parola-1"}}).status, 201);
  srv->deliver("deniz@orvane.test", mail("x@y.example", "döngü ilet"));
  ASSERT_TRUE(ovt::eventually([&] { return count("inbox") == 1; }));
  EXPECT_EQ(subjects("inbox"), json({"döngü ilet"}));
  EXPECT_EQ(items("inbox", true).size(), 1u);
}

TEST_F(RulesApiTest, ApplyNowMovesExactlyTheCountedMessages) {
  for (int i = 0; i < 3; ++i) srv->deliver("deniz@orvane.test", mail("bulten@haber.example", "Haftalık bülten " + std::to_string(i)));
  srv->deliver("deniz@orvane.test", mail("biri@haber.example", "Bülten değil"));
  json conds = json::array({{{"field", "from"}, {"value", "bulten@"}}});
  auto dry = call("POST", "/filters/apply-now", json{{"folder", "inbox"}, {"join", "and"}, {"conds", conds}, {"dryRun", true}});
  ASSERT_EQ(dry.status, 200);
  EXPECT_EQ(dry.body["count"], 3);
  EXPECT_EQ(count("inbox"), 4u);  // counting moves nothing
  auto run = call("POST", "/filters/apply-now", json{{"folder", "inbox"}, {"join", "and"}, {"conds", conds}, {"to", "Bulten"}});
  EXPECT_EQ(run.body["moved"], 3);
  EXPECT_EQ(count("Bulten"), 3u);
  EXPECT_EQ(subjects("inbox"), json({"Bülten değil"}));
}

TEST_F(RulesApiTest, MovingAFolderCarriesTheRulesThatFileIntoIt) {
  ASSERT_EQ(call("POST", "/filters", json{{"filter", move_rule("F", "fatura", "Faturalar")}}).status, 201);
  auto r = call("PATCH", "/folders", json{{"path", "Faturalar"}, {"parent", "Bulten"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["path"], "Bulten.Faturalar");
  EXPECT_EQ(call("GET", "/filters").body["filters"][0]["actions"][0]["folder"], "Bulten.Faturalar");
  srv->deliver("deniz@orvane.test", mail("a@b.example", "fatura"));
  EXPECT_EQ(count("Bulten.Faturalar"), 1u);
}

// ---- quarantine ---------------------------------------------------------------------------

TEST_F(RulesApiTest, AnExecutableAttachmentIsHeldAndItsReleaseDeliversItToTheInbox) {
  auto d = srv->deliver("deniz@orvane.test", with_attachment("Kargo <kargo@teslimat.example>", "Faturanız", "fatura.exe"));
  EXPECT_TRUE(d["quarantined"].is_string());
  EXPECT_EQ(count("inbox"), 0u);
  auto page = quarantined();
  ASSERT_EQ(page["quarantines"].size(), 1u);
  auto item = page["quarantines"][0];
  EXPECT_EQ(item["reasons"], json({"dangerous_attachment"}));
  EXPECT_EQ(item["risk"], "medium");
  EXPECT_EQ(item["from"], "kargo@teslimat.example");
  EXPECT_EQ(item["from_name"], "\"Kargo\" <kargo@teslimat.example>");
  EXPECT_EQ(item["can_release"], true);
  EXPECT_EQ(item["seen"], false);
  EXPECT_EQ(page["pagination"]["total_records"], 1);

  auto content = call("GET", "/quarantine-content?qid=" + item["qid"].get<std::string>());
  EXPECT_NE(content.body["html"].get<std::string>().find("Ekte."), std::string::npos);
  EXPECT_EQ(quarantined()["quarantines"][0]["seen"], true);

  ASSERT_EQ(call("POST", "/quarantine/release", json{{"qid", item["qid"]}}).status, 204);
  EXPECT_EQ(subjects("inbox"), json({"Faturanız"}));
  EXPECT_EQ(quarantined()["quarantines"].size(), 0u);
  EXPECT_EQ(call("POST", "/quarantine/release", json{{"qid", item["qid"]}}).status, 404);
  // Another account cannot see or release Deniz's held mail.
  srv->deliver("deniz@orvane.test", with_attachment("a@b.example", "ikinci", "x.scr"));
  auto q = quarantined()["quarantines"][0]["qid"];
  EXPECT_EQ(as_ekin("GET", "/quarantine/incoming?offset=0").body["quarantines"].size(), 0u);
  EXPECT_EQ(as_ekin("POST", "/quarantine/release", json{{"qid", q}}).status, 404);
}

// Held mail is announced as such on the live stream, and a rule that drops mail announces nothing.
TEST_F(RulesApiTest, HeldMailRaisesAQuarantineEventAndDroppedMailNone) {
  json drop = move_rule("Sil", "reklam", "INBOX");
  drop["actions"] = json::array({{{"type", "discard"}}});
  ASSERT_EQ(call("POST", "/filters", json{{"filter", drop}}).status, 201);
  ovt::EventStream es(*srv, token);
  ASSERT_EQ(es.status(), 200);
  ASSERT_TRUE(ovt::eventually([&] { return srv->admin("GET", "/live").body.value("streams", 0) >= 1; }));
  EXPECT_EQ(srv->deliver("deniz@orvane.test", mail("a@b.example", "reklam"))["discarded"], true);
  srv->deliver("deniz@orvane.test", with_attachment("a@b.example", "tutuldu", "a.exe"));
  srv->deliver("deniz@orvane.test", mail("a@b.example", "normal"));
  ASSERT_TRUE(es.wait_events(2));
  auto ev = es.events();
  EXPECT_EQ(json::parse(ev[0].second), (json{{"account", id}, {"type", "quarantine"}}));
  EXPECT_EQ(json::parse(ev[1].second), (json{{"account", id}, {"type", "new"}}));
  EXPECT_EQ(subjects("inbox"), json({"normal"}));
}

TEST_F(RulesApiTest, HighRiskMailCannotBeReleasedAndTheTrustedListWins) {
  std::string eicar = "WDVPIVAlQEFQWzRcUFpYNTQoUF4pN0NDKTd9JEVJQ0FSLVNUQU5EQVJELUFOVElWSVJVUy1URVNULUZJTEUhJEgrSCo=";
  srv->deliver("deniz@orvane.test", with_attachment("a@b.example", "virüs", "test.txt", eicar));
  auto item = quarantined()["quarantines"][0];
  EXPECT_EQ(item["type"], "virus");
  EXPECT_EQ(item["risk"], "high");
  EXPECT_EQ(item["can_release"], false);
  EXPECT_EQ(call("POST", "/quarantine/release", json{{"qid", item["qid"]}}).status, 403);

  ASSERT_EQ(call("POST", "/whitelist", json{{"pattern", "*@guvenilir.example"}}).status / 100, 2);
  auto d = srv->deliver("deniz@orvane.test", with_attachment("ik@guvenilir.example", "bordro", "bordro.exe"));
  EXPECT_FALSE(d.contains("quarantined"));
  EXPECT_EQ(subjects("inbox"), json({"bordro"}));
}

TEST_F(RulesApiTest, QuarantinePagesByOffsetAndDeletesAtMost25PerRequest) {
  for (int i = 0; i < 60; ++i) srv->deliver("deniz@orvane.test", with_attachment("a@b.example", "q" + std::to_string(i), "a.exe"));
  auto first = quarantined();
  EXPECT_EQ(first["quarantines"].size(), 50u);
  EXPECT_EQ(first["pagination"]["has_next"], true);
  EXPECT_EQ(first["pagination"]["next_offset"], 50);
  EXPECT_EQ(first["pagination"]["total_records"], 60);
  auto second = quarantined("incoming", 50);
  EXPECT_EQ(second["quarantines"].size(), 10u);
  EXPECT_EQ(second["pagination"]["has_next"], false);

  json ids = json::array();
  for (auto& it : first["quarantines"]) ids.push_back(it["mail_id"]);
  json batch = json::array();
  for (int i = 0; i < 26; ++i) batch.push_back(ids[i]);
  EXPECT_EQ(call("POST", "/quarantine/delete", json{{"mailIds", batch}}).status, 400);
  batch = json::array();
  for (int i = 0; i < 24; ++i) batch.push_back(ids[i]);
  batch.push_back(999999);
  auto r = call("POST", "/quarantine/delete", json{{"mailIds", batch}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["deleted"].size(), 24u);
  EXPECT_EQ(r.body["failed"], json({999999}));
  EXPECT_EQ(quarantined()["pagination"]["total_records"], 36);
  // The outgoing side is a list of its own, empty here.
  EXPECT_EQ(quarantined("outgoing")["quarantines"].size(), 0u);
}

TEST_F(RulesApiTest, MailHeldForTheSendingLimitIsListedAndGoesOutOnceTheLimitAllows) {
  ASSERT_EQ(srv->admin("POST", "/accounts/sending", json{{"email", "deniz@orvane.test"}, {"dailyLimit", 1}}.dump()).status / 100, 2);
  ASSERT_EQ(call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"subject", "bir"}, {"text", "a"}}).status, 200);
  auto r = call("POST", "/send", json{{"to", {"ekin@orvane.test"}}, {"bcc", {"gizli@orvane.test"}}, {"subject", "iki"}, {"text", "b"}});
  ASSERT_EQ(r.status, 429);
  auto page = quarantined("outgoing");
  ASSERT_EQ(page["quarantines"].size(), 1u);
  auto item = page["quarantines"][0];
  EXPECT_EQ(item["reason"], "EMAIL_LIMIT_EXCEEDED");
  EXPECT_EQ(item["to"], "ekin@orvane.test");
  EXPECT_EQ(item["can_release"], true);
  EXPECT_EQ(item["can_delete"], false);
  EXPECT_NE(call("GET", "/quarantine-content?qid=" + item["qid"].get<std::string>()).body["html"].get<std::string>().find("b"),
            std::string::npos);
  // Still over the limit: refused, and the message stays held.
  EXPECT_EQ(call("POST", "/quarantine/release", json{{"qid", item["qid"]}}).status, 429);
  EXPECT_EQ(quarantined("outgoing")["quarantines"].size(), 1u);

  ASSERT_EQ(srv->admin("POST", "/accounts/sending", json{{"email", "deniz@orvane.test"}, {"dailyLimit", 5}}.dump()).status / 100, 2);
  ASSERT_EQ(call("POST", "/quarantine/release", json{{"qid", item["qid"]}}).status, 204);
  EXPECT_EQ(quarantined("outgoing")["quarantines"].size(), 0u);
  ASSERT_TRUE(ovt::eventually([&] { return items("inbox", true).size() == 2; }));
  EXPECT_EQ(items("inbox", true)[0]["subject"], "iki");
  EXPECT_EQ(subjects("sent"), json({"iki", "bir"}));
  // The held copy kept its Bcc line for Sent; what the recipient got has none.
  auto raw = as_ekin("GET", "/raw?folder=inbox&json=1&uid=" + std::to_string(items("inbox", true)[0]["uid"].get<int64_t>()));
  EXPECT_EQ(raw.body["source"].get<std::string>().find("gizli@"), std::string::npos);
}

// ---- folder tools -------------------------------------------------------------------------

TEST_F(RulesApiTest, ACleanupRunAfterNewMailArrivedLeavesTheNewMailAlone) {
  for (int i = 0; i < 4; ++i) srv->deliver("deniz@orvane.test", mail("a@b.example", "eski " + std::to_string(i)));
  // One of them waits in another folder.
  auto first = items("inbox").back()["uid"];
  ASSERT_EQ(call("POST", "/move", json{{"folder", "inbox"}, {"uids", {first}}, {"to", "Bulten"}}).status / 100, 2);
  srv->advance_clock(40LL * 86400 * 1000);
  json req = {{"folder", "inbox"}, {"days", 30}, {"action", "archive"}, {"dryRun", true}};
  auto dry = call("POST", "/folders/cleanup", req);
  ASSERT_EQ(dry.status, 200);
  EXPECT_EQ(dry.body["count"], 3);
  EXPECT_EQ(dry.body["permanent"], false);
  // Between the count and the run, new mail arrives and an old message is moved in from
  // elsewhere (it keeps its arrival date, so it is old enough; its uid is past the snapshot).
  srv->deliver("deniz@orvane.test", mail("a@b.example", "yeni"));
  auto moved = items("Bulten")[0]["uid"];
  ASSERT_EQ(call("POST", "/move", json{{"folder", "Bulten"}, {"uids", {moved}}, {"to", "INBOX"}}).status / 100, 2);
  json run = {{"folder", "inbox"}, {"days", 30}, {"action", "archive"}, {"uidNext", dry.body["uidNext"]},
              {"uidValidity", dry.body["uidValidity"]}, {"expect", 3}, {"permanent", false}};
  auto r = call("POST", "/folders/cleanup", run);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["count"], 3);
  // Both have the same Date header; the list puts the later uid (the one moved in) first.
  EXPECT_EQ(subjects("inbox"), json({"eski 0", "yeni"}));
  EXPECT_EQ(count("archive"), 3u);
  // The same snapshot again counts nothing where it counted three: refused, nothing moved.
  EXPECT_EQ(call("POST", "/folders/cleanup", run).status, 409);
  json stale = run;
  stale["uidValidity"] = 1;
  EXPECT_EQ(call("POST", "/folders/cleanup", stale).body["code"], "snapshot_changed");
  EXPECT_EQ(count("inbox"), 2u);
}

TEST_F(RulesApiTest, CleaningUpTrashDeletesForGood) {
  srv->deliver("deniz@orvane.test", mail("a@b.example", "çöp"));
  auto uid = items("inbox")[0]["uid"];
  ASSERT_EQ(call("POST", "/move", json{{"folder", "inbox"}, {"uids", {uid}}, {"to", "Trash"}}).status / 100, 2);
  srv->advance_clock(40LL * 86400 * 1000);
  auto dry = call("POST", "/folders/cleanup", json{{"folder", "trash"}, {"days", 30}, {"dryRun", true}});
  EXPECT_EQ(dry.body["permanent"], true);
  EXPECT_EQ(dry.body["count"], 1);
  auto r = call("POST", "/folders/cleanup", json{{"folder", "trash"}, {"days", 30}, {"uidNext", dry.body["uidNext"]},
                                                 {"uidValidity", dry.body["uidValidity"]}, {"expect", 1}, {"permanent", true}});
  EXPECT_EQ(r.body["count"], 1);
  EXPECT_EQ(count("trash"), 0u);
}

TEST_F(RulesApiTest, ASenderSweepKeepsTheNewestAndOtherSenders) {
  for (int i = 0; i < 3; ++i) srv->deliver("deniz@orvane.test", mail("Haber <Haber@Bulten.example>", "haber " + std::to_string(i)));
  srv->deliver("deniz@orvane.test", mail("biri@baska.example", "başka"));
  json req = {{"folder", "inbox"}, {"from", "haber@bulten.example"}, {"keepLatest", true}, {"action", "folder"},
              {"to", "Bulten"}, {"dryRun", true}};
  auto dry = call("POST", "/folders/sweep", req);
  ASSERT_EQ(dry.status, 200);
  EXPECT_EQ(dry.body["count"], 2);
  // More mail from the sender after the count: past the snapshot, it stays.
  srv->deliver("deniz@orvane.test", mail("Haber <haber@bulten.example>", "haber 3"));
  json run = req;
  run.erase("dryRun");
  run["uidNext"] = dry.body["uidNext"];
  run["uidValidity"] = dry.body["uidValidity"];
  run["expect"] = 2;
  run["permanent"] = false;
  EXPECT_EQ(call("POST", "/folders/sweep", run).body["count"], 2);
  EXPECT_EQ(count("Bulten"), 2u);
  EXPECT_EQ(subjects("inbox"), json({"haber 3", "başka", "haber 2"}));  // the newest counted one stays too

  auto info = call("GET", "/folders/info?path=Bulten").body;
  EXPECT_EQ(info["total"], 2);
  EXPECT_EQ(info["unread"], 2);
  EXPECT_GT(info["size"].get<int64_t>(), 0);
  EXPECT_EQ(info["subfolders"], 0);
  EXPECT_TRUE(info["oldest"].is_string());
  EXPECT_EQ(call("GET", "/folders/info?path=Yok").status, 404);
}

}  // namespace
