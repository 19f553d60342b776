// The mail endpoints over real TLS: ownership, bad input, folders, lists, the message, uid
// actions, spam lists, read receipts, scheduled and snoozed items, and the admin calls.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Drives the mail endpoints as a signed-in client would and checks the answers together with the
// state they leave behind. This helper builds a small plain-text message, which tests put into a
// mailbox through the admin delivery before calling the API on it by folder and uid. Calls made
// through the fixture use Deniz's account, while Ekin's id and token serve to show that accounts
// stay apart. Steps inside a test build on each other, so counts and uids further down depend on
// what was delivered, moved or deleted above them.
std::string mail(const std::string& from, const std::string& subject, const std::string& extra = "",
                 const std::string& body = "Merhaba") {
  // The extra text is pasted between two headers, so each line in it must end with CRLF or it
  // would run into Content-Type. The random number keeps messages with the same subject from
  // sharing a Message-ID.
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMessage-ID: <" + subject + "-" + std::to_string(rand()) + "@x>\r\n" +
         extra + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

class MailApiTest : public ovt::TwoAccountsTest {
 protected:
  // Returns the body without looking at the status, and adds the query as it stands, so callers
  // must percent-encode it themselves.
  json page(const std::string& query) { return call("GET", "/messages?" + query).body; }
};

TEST_F(MailApiTest, FoldersCanBeMadeRenamedMovedAndDeletedWithTheirChecks) {
  // The spaces around the name are dropped: the next call already finds the folder as "Projeler".
  EXPECT_EQ(call("POST", "/folders", json{{"name", " Projeler "}}).status, 201);
  EXPECT_EQ(call("POST", "/folders", json{{"name", "Atlas"}, {"parent", "Projeler"}}).status, 201);
  // A parent is matched without regard to case for the inbox, and the answer gives the stored
  // spelling. Levels are joined with a dot, which is why "a.b" is refused as a name below.
  EXPECT_EQ(call("POST", "/folders", json{{"name", "Faturalar"}, {"parent", "inbox"}}).body["path"], "INBOX.Faturalar");
  struct Bad {
    const char* name;
    json body;
    int status;
  } bad[] = {{"empty name", {{"name", "  "}}, 400},
             {"separator", {{"name", "a.b"}}, 400},
             {"too long", {{"name", std::string(61, 'x')}}, 400},
             {"exists, other case", {{"name", "projeler"}}, 409},
             {"inbox", {{"name", "Inbox"}}, 409},
             {"unknown parent", {{"name", "x"}, {"parent", "Yok"}}, 404},
             {"unknown field", {{"name", "x"}, {"colour", "red"}}, 400}};
  for (auto& b : bad) EXPECT_EQ(call("POST", "/folders", b.body).status, b.status) << b.name;

  auto r = call("PATCH", "/folders", json{{"path", "Projeler"}, {"name", "İşler"}});
  EXPECT_EQ(r.body["path"], "İşler");
  // Atlas was made under Projeler and is now found under İşler, so renaming a folder takes its
  // children along. An empty parent means the top level.
  auto moved = call("PATCH", "/folders", json{{"path", "İşler.Atlas"}, {"parent", ""}});
  EXPECT_EQ(moved.body["path"], "Atlas");
  // A folder cannot become its own parent. The next two calls cover the fixed INBOX and a request
  // that gives both a new name and a new parent, which are accepted only one at a time.
  EXPECT_EQ(call("PATCH", "/folders", json{{"path", "İşler"}, {"parent", "İşler"}}).status, 400);
  EXPECT_EQ(call("PATCH", "/folders", json{{"path", "INBOX"}, {"name", "Gelen"}}).status, 403);
  EXPECT_EQ(call("PATCH", "/folders", json{{"path", "İşler"}, {"name", "a"}, {"parent", ""}}).status, 400);

  // Puts one message into Atlas so that the delete below is refused. The same message gives the
  // total and unread counts of 1 checked at the end.
  srv->admin("POST", "/deliver?to=deniz@orvane.test&folder=Atlas", mail("A <a@x.example>", "x"), "message/rfc822");
  EXPECT_EQ(call("DELETE", "/folders?path=Atlas").body["code"], "folder_not_empty");
  EXPECT_EQ(call("DELETE", "/folders?path=Trash").status, 403);
  // The path is the UTF-8 form of "İşler", percent-encoded. The folder can go because Atlas, its
  // only child, was moved out earlier.
  EXPECT_EQ(call("DELETE", "/folders?path=%C4%B0%C5%9Fler").status, 204);

  EXPECT_EQ(call("POST", "/folders/favorite", json{{"path", "Atlas"}, {"on", true}}).status, 204);
  EXPECT_EQ(call("POST", "/folders/favorite", json{{"path", "sent"}, {"on", true}}).status, 204);
  EXPECT_EQ(call("POST", "/folders/subscription", json{{"path", "Atlas"}, {"subscribed", false}}).status, 204);
  auto list = call("GET", "/folders").body;
  std::map<std::string, json> by_path;
  for (auto& f : list) by_path[f["path"]] = f;
  // The favorite value is a position and not a flag: Atlas was marked first and gets 1, Sent
  // second and gets 2. Sent was given in lower case and still matched.
  EXPECT_EQ(by_path["Atlas"]["favorite"], 1);
  EXPECT_EQ(by_path["Sent"]["favorite"], 2);
  // Unsubscribing does not remove a folder from this list, it only changes the field.
  EXPECT_EQ(by_path["Atlas"]["subscribed"], false);
  EXPECT_EQ(by_path["Atlas"]["total"], 1);
  EXPECT_EQ(by_path["Atlas"]["unread"], 1);
  EXPECT_EQ(by_path["INBOX"]["role"], "inbox");
  EXPECT_EQ(by_path["INBOX.Faturalar"]["name"], "Faturalar");
  // Uses count because operator[] would insert an empty entry for the missing path and so make it
  // exist.
  EXPECT_FALSE(by_path.count("İşler"));
}

TEST_F(MailApiTest, EveryCallStaysInsideTheCallersAccount) {
  // Ekin has mail; Deniz's session does not hold Ekin's account.
  auto st = srv->deliver("ekin@orvane.test", mail("A <a@x.example>", "gizli"));
  int64_t uid = st["uid"];
  std::string other = "/v1/accounts/" + ekin_id;
  // Reads, changes and a dry run are all tried with Ekin's account in the path and Deniz's token,
  // as the ownership check has to come before anything the call would do.
  struct Case {
    const char* method;
    std::string path;
    std::optional<json> body;
  } cases[] = {{"GET", "/messages?folder=inbox", std::nullopt},
               {"GET", "/message?folder=inbox&uid=" + std::to_string(uid), std::nullopt},
               {"GET", "/raw?folder=inbox&uid=1&json=1", std::nullopt},
               {"POST", "/flags", json{{"folder", "inbox"}, {"uids", {uid}}, {"seen", true}}},
               {"POST", "/move", json{{"folder", "inbox"}, {"uids", {uid}}, {"to", "trash"}}},
               {"POST", "/delete", json{{"folder", "inbox"}, {"uids", {uid}}, {"permanent", true}}},
               {"POST", "/folders/empty", json{{"folder", "inbox"}, {"dryRun", true}}},
               {"GET", "/folders", std::nullopt}};
  for (auto& c : cases) {
    auto r = srv->api(c.method, other + c.path, c.body, token);
    EXPECT_EQ(r.status, 403) << c.method << " " << c.path;
    // The code is the same for each call, whether or not the uid in it exists, so the answer tells
    // nothing about the other mailbox.
    EXPECT_EQ(r.body["code"], "account_gone") << c.path;
  }
  // Through Deniz's own account the same folder name and uid find nothing of Ekin's.
  EXPECT_EQ(call("GET", "/message?folder=inbox&uid=" + std::to_string(uid)).status, 404);
  EXPECT_EQ(call("POST", "/flags", json{{"folder", "inbox"}, {"uids", {uid}}, {"seen", true}}).status, 404);
  // Reads the message with Ekin's own token. It is still unseen, so neither of the two refused
  // flag calls above reached it.
  EXPECT_EQ(srv->api("GET", other + "/message?folder=inbox&uid=" + std::to_string(uid), std::nullopt, ekin_token).body["seen"], false);
}

TEST_F(MailApiTest, BadInputIsRefusedWithATextAndChangesNothing) {
  auto st = srv->deliver("deniz@orvane.test", mail("A <a@x.example>", "bir"));
  int64_t uid = st["uid"];
  // Each row breaks one rule, and uid holds a real message, so rows that use it fail for the named
  // reason and not for a missing message. Some rows sit right at a limit: 4294967296 is 2^32, one
  // more than a 32-bit uid can hold, and the lookup sends 51 addresses.
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    std::optional<json> body;
    int status;
  } cases[] = {
      {"unknown sort", "GET", "/messages?folder=inbox&sort=random", std::nullopt, 400},
      {"unknown category", "GET", "/messages?folder=inbox&category=social", std::nullopt, 400},
      {"bad cursor", "GET", "/messages?folder=inbox&cursor=xyz", std::nullopt, 400},
      {"unknown folder", "GET", "/messages?folder=Yok", std::nullopt, 404},
      {"no folder", "GET", "/messages", std::nullopt, 400},
      {"uid zero", "GET", "/message?folder=inbox&uid=0", std::nullopt, 400},
      {"uid too big", "GET", "/message?folder=inbox&uid=4294967296", std::nullopt, 400},
      {"uid not a number", "GET", "/message?folder=inbox&uid=1x", std::nullopt, 400},
      {"uids empty", "POST", "/flags", json{{"folder", "inbox"}, {"uids", json::array()}, {"seen", true}}, 400},
      {"uids negative", "POST", "/flags", json{{"folder", "inbox"}, {"uids", {-1}}, {"seen", true}}, 400},
      {"uids strings", "POST", "/flags", json{{"folder", "inbox"}, {"uids", {"1"}}, {"seen", true}}, 400},
      {"two flags", "POST", "/flags", json{{"folder", "inbox"}, {"uids", {uid}}, {"seen", true}, {"flagged", true}}, 400},
      {"no flag", "POST", "/flags", json{{"folder", "inbox"}, {"uids", {uid}}}, 400},
      {"flag not bool", "POST", "/flags", json{{"folder", "inbox"}, {"uids", {uid}}, {"seen", 1}}, 400},
      {"move unknown target", "POST", "/move", json{{"folder", "inbox"}, {"uids", {uid}}, {"to", "Yok"}}, 404},
      {"move missing uid", "POST", "/move", json{{"folder", "inbox"}, {"uids", {uid, uid + 1}}, {"to", "archive"}}, 404},
      {"spam kind", "POST", "/spam", json{{"folder", "inbox"}, {"uids", {uid}}, {"kind", "maybe"}}, 400},
      {"spam scope", "POST", "/spam", json{{"folder", "inbox"}, {"uids", {uid}}, {"kind", "spam"}, {"scope", "world"}}, 400},
      {"empty without snapshot", "POST", "/folders/empty", json{{"folder", "trash"}}, 400},
      {"mark-all-read no folder", "POST", "/mark-all-read", json::object(), 400},
      {"mdn without request", "POST", "/mdn", json{{"folder", "inbox"}, {"uid", uid}, {"send", true}}, 409},
      {"lookup too many", "POST", "/addressbook/lookup", json{{"addresses", std::vector<std::string>(51, "a@b.example")}}, 400},
      {"quick add bad address", "POST", "/addressbook/contacts/quick", json{{"address", "nope"}, {"name", "x"}}, 400},
      {"blacklist pattern", "POST", "/blacklist", json{{"pattern", "*@"}}, 400},
  };
  for (auto& c : cases) {
    auto r = call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    // A refusal must carry a readable text in "error" as well as the status, since a client may
    // show it to the user.
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string() && !r.body["error"].get<std::string>().empty()) << c.name;
  }
  // One message, unseen, unflagged and with its old uid. This also proves that calls which were
  // partly valid did nothing: the move that named uid and uid + 1 left the existing message in
  // place, and the call with two flags set neither of them.
  auto items = page("folder=inbox")["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["seen"], false);
  EXPECT_EQ(items[0]["flagged"], false);
  EXPECT_EQ(items[0]["uid"], uid);
}

TEST_F(MailApiTest, ListsPageWithCursorsAndFilterByCategory) {
  // Seven messages from a person, then one with a List-Unsubscribe header and one from a no-reply
  // address. These traits alone decide the category: 7 primary, 1 updates and 1 notifications, 9
  // in all.
  for (int i = 0; i < 7; ++i) srv->deliver("deniz@orvane.test", mail("Ayşe <ayse@x.example>", "kisi" + std::to_string(i)));
  srv->deliver("deniz@orvane.test", mail("Bülten <bulten@haber.example>", "bulten", "List-Unsubscribe: <https://haber.example/cik>\r\n"));
  srv->deliver("deniz@orvane.test", mail("Kargo <no-reply@kargo.example>", "kargo"));
  auto first = page("folder=inbox");
  EXPECT_EQ(first["items"].size(), 9u);
  // All nine fit on the first page, so there is no cursor to go on with.
  EXPECT_TRUE(first["nextCursor"].is_null());
  EXPECT_EQ(first["sort"], "date");
  EXPECT_EQ(first["sortOptions"], (json{"date", "date-asc", "from", "subject", "size"}));
  EXPECT_TRUE(first["uidValidity"].is_number_integer());
  auto item = first["items"][0];
  // Checks only that the keys are present, whatever their values, so that clients can rely on the
  // shape of a list item.
  for (auto* k : {"uid", "messageId", "threadId", "subject", "from", "to", "cc", "date", "preview", "seen", "flagged",
                  "answered", "hasAttachments", "draft", "labels"})
    EXPECT_TRUE(item.contains(k)) << k;
  EXPECT_EQ(page("folder=INBOX&category=updates")["items"][0]["subject"], "bulten");
  EXPECT_EQ(page("folder=inbox&category=notifications")["items"][0]["subject"], "kargo");
  EXPECT_EQ(page("folder=inbox&category=primary")["items"].size(), 7u);

  // Flags, stars and the starred list.
  int64_t u = first["items"][0]["uid"];
  EXPECT_EQ(call("POST", "/flags", json{{"folder", "inbox"}, {"uids", {u}}, {"flagged", true}}).status, 204);
  auto starred = call("GET", "/starred").body;
  ASSERT_EQ(starred.size(), 1u);
  EXPECT_EQ(starred[0]["folder"], "INBOX");
  // All nine count as changed, which shows that starring a message above did not mark it read. The
  // second call finds nothing unread and reports 0, so the number is of messages changed, not of
  // messages in the folder.
  EXPECT_EQ(call("POST", "/mark-all-read", json{{"folder", "inbox"}}).body["updated"], 9);
  EXPECT_EQ(call("POST", "/mark-all-read", json{{"folder", "inbox"}}).body["updated"], 0);
}

TEST_F(MailApiTest, MessageDetailIsSanitisedAndNamesItsParts) {
  // The outer multipart/mixed holds a multipart/related and a PDF. The related part joins the HTML
  // with the PNG it refers to by Content-ID, so the test has one inline image, one remote image
  // and one true attachment in a single message.
  std::string raw =
      "From: Kampanya <kampanya@magaza.example>\r\nTo: deniz@orvane.test\r\nSubject: Ekli\r\nMessage-ID: <d1@x>\r\nDate: Mon, 02 Mar 2026 10:00:00 +0300\r\n"
      "Disposition-Notification-To: ekin@orvane.test\r\nX-Priority: 1\r\nList-Unsubscribe: <mailto:cik@magaza.example>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\n"
      "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
      "<p onclick=\"x()\">Merhaba</p><script>alert(1)</script><img src=\"cid:logo@m\"><img src=\"https://t.example/p.gif\">\r\n"
      "--R\r\nContent-Type: image/png\r\nContent-ID: <logo@m>\r\nContent-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "iVBORw0KGgo=\r\n--R--\r\n--M\r\nContent-Type: application/pdf; name=\"fatura.pdf\"\r\n"
      "Content-Disposition: attachment; filename=\"fatura.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--M--\r\n";
  auto st = srv->deliver("deniz@orvane.test", raw);
  int64_t uid = st["uid"];
  auto d = call("GET", "/message?folder=inbox&uid=" + std::to_string(uid)).body;
  std::string html = d["html"];
  // Looks for the bare word, so a leftover tag of either kind, opening or closing, would fail the
  // test.
  EXPECT_EQ(html.find("script"), std::string::npos) << html;
  EXPECT_EQ(html.find("onclick"), std::string::npos) << html;
  // The cid:logo@m reference is replaced by the image data itself, so the client needs no second
  // request to show it.
  EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw0KGgo=\""), std::string::npos) << html;
  // Comes from the https image. The embedded logo needs nothing from outside.
  EXPECT_EQ(d["hasRemoteContent"], true);
  ASSERT_EQ(d["attachments"].size(), 1u);  // the logo is shown inline, not listed
  EXPECT_EQ(d["attachments"][0]["filename"], "fatura.pdf");
  EXPECT_EQ(d["priority"], "high");
  EXPECT_EQ(d["readReceiptTo"], "ekin@orvane.test");
  EXPECT_EQ(d["mdnSent"], false);
  EXPECT_EQ(d["listUnsubscribe"], "<mailto:cik@magaza.example>");
  EXPECT_EQ(d["from"]["address"], "kampanya@magaza.example");

  // The answer is the file itself and not JSON, so it is fetched with the plain client and its own
  // Authorization header. The index is taken from the message detail, as its numbering need not
  // start at 0 for the first listed attachment.
  auto att = srv->client()->Get(("/v1/accounts/" + id + "/attachment?folder=inbox&uid=" + std::to_string(uid) + "&index=" +
                                 std::to_string(d["attachments"][0]["index"].get<int>())).c_str(),
                                {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(att);
  EXPECT_EQ(att->get_header_value("Content-Type"), "application/pdf");
  // rfind with position 0 is a starts-with test. It passes only if the base64 of the part was
  // decoded before sending.
  EXPECT_EQ(att->body.rfind("%PDF", 0), 0u);
  auto src = call("GET", "/raw?folder=inbox&uid=" + std::to_string(uid) + "&json=1").body;
  EXPECT_EQ(src["truncated"], false);
  EXPECT_NE(src["source"].get<std::string>().find("Subject: Ekli"), std::string::npos);

  // The read receipt goes to the asking (local) address once, then the request counts as answered.
  EXPECT_EQ(call("POST", "/mdn", json{{"folder", "inbox"}, {"uid", uid}, {"send", true}}).status, 204);
  // Repeating the call is accepted with the same status but sends nothing more: Ekin's inbox is
  // checked for exactly one receipt below.
  EXPECT_EQ(call("POST", "/mdn", json{{"folder", "inbox"}, {"uid", uid}, {"send", true}}).status, 204);
  EXPECT_EQ(call("GET", "/message?folder=inbox&uid=" + std::to_string(uid)).body["mdnSent"], true);
  auto receipts = srv->api("GET", "/v1/accounts/" + ekin_id + "/messages?folder=inbox", std::nullopt, ekin_token).body["items"];
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["subject"], "Okundu: Ekli");
  auto rd = srv->api("GET", "/v1/accounts/" + ekin_id + "/raw?folder=inbox&json=1&uid=" + std::to_string(receipts[0]["uid"].get<int>()),
                     std::nullopt, ekin_token).body["source"].get<std::string>();
  EXPECT_NE(rd.find("report-type=disposition-notification"), std::string::npos);
  // The receipt names the message it answers by its Message-ID, which is how the asking side can
  // match the two.
  EXPECT_NE(rd.find("Original-Message-ID: <d1@x>"), std::string::npos);

  // Thread of a reply.
  srv->deliver("deniz@orvane.test", mail("Ekin <ekin@orvane.test>", "Ynt", "In-Reply-To: <d1@x>\r\nReferences: <d1@x>\r\n"));
  auto thread = call("GET", "/thread?folder=inbox&uid=" + std::to_string(uid)).body;
  ASSERT_EQ(thread.size(), 2u);
  // The original comes first and the reply after it.
  EXPECT_EQ(thread[0]["uid"], uid);
  EXPECT_EQ(thread[1]["from"]["address"], "ekin@orvane.test");
}

TEST_F(MailApiTest, TrashRulesSpamListsAndEmptyingWithNewMail) {
  std::vector<int64_t> uids;
  // Delivered before the quota is lowered, so the account is already over the 10 bytes when the
  // moves are tried.
  for (int i = 0; i < 3; ++i) uids.push_back(srv->deliver("deniz@orvane.test", mail("Kötü <kotu@spam.example>", "s" + std::to_string(i)))["uid"]);
  // Over quota, a move to Trash is refused with mailbox_full; deleting for good still works.
  ASSERT_EQ(srv->admin("POST", "/accounts/quota", json{{"email", "deniz@orvane.test"}, {"quotaBytes", 10}}.dump()).status, 204);
  auto full = call("POST", "/move", json{{"folder", "inbox"}, {"uids", {uids[0]}}, {"to", "trash"}});
  EXPECT_EQ(full.status, 507);
  EXPECT_EQ(full.body["code"], "mailbox_full");
  // Without "permanent" a delete is a move to Trash, so it meets the same refusal as the move
  // above. Only the permanent one gets through, and it leaves uids[1] and uids[2] in the inbox.
  EXPECT_EQ(call("POST", "/delete", json{{"folder", "inbox"}, {"uids", {uids[0]}}}).body["code"], "mailbox_full");
  EXPECT_EQ(call("POST", "/delete", json{{"folder", "inbox"}, {"uids", {uids[0]}}, {"permanent", true}}).status, 204);
  // A quota of 0 lifts the limit again. The moves and deliveries that follow need this.
  srv->admin("POST", "/accounts/quota", json{{"email", "deniz@orvane.test"}, {"quotaBytes", 0}}.dump());

  auto spam = call("POST", "/spam", json{{"folder", "inbox"}, {"uids", {uids[1]}}, {"kind", "spam"}, {"list", true}});
  EXPECT_EQ(spam.status, 200);
  // The braces make a one-element array here, not a string, so this compares the whole list of
  // added patterns.
  EXPECT_EQ(spam.body["list"]["added"], json{"kotu@spam.example"});
  EXPECT_EQ(spam.body["list"]["full"], false);
  // The sender is blocked now: the next one lands in Junk.
  srv->deliver("deniz@orvane.test", mail("Kötü <kotu@spam.example>", "yine"));
  auto junk = page("folder=junk")["items"];
  // The message marked as spam plus the one just delivered: marking moved the first, the new list
  // entry sent the second straight here.
  EXPECT_EQ(junk.size(), 2u);
  auto black = call("GET", "/blacklist").body;
  EXPECT_EQ(black["items"][0]["pattern"], "kotu@spam.example");
  EXPECT_EQ(black["stats"]["total"], 1);
  auto ham = call("POST", "/spam", json{{"folder", "junk"}, {"uids", {junk[0]["uid"]}}, {"kind", "ham"}, {"list", true}, {"scope", "domain"}});
  // With the domain scope the pattern covers the whole domain, where the spam call above listed
  // just the one address.
  EXPECT_EQ(ham.body["list"]["added"], json{"*@spam.example"});
  // Another message from the same domain gives the same pattern again. A duplicate is not an
  // error, it is simply missing from "added".
  auto refused = call("POST", "/spam", json{{"folder", "inbox"}, {"uids", {uids[2]}}, {"kind", "ham"}, {"list", true}, {"scope", "domain"}});
  EXPECT_TRUE(refused.body["list"]["added"].empty());  // already trusted

  // Emptying Trash while a new message arrives in it: the new one stays.
  for (int i = 0; i < 2; ++i) srv->admin("POST", "/deliver?to=deniz@orvane.test&folder=trash", mail("A <a@x.example>", "eski"), "message/rfc822");
  auto dry = call("POST", "/folders/empty", json{{"folder", "trash"}, {"dryRun", true}}).body;
  EXPECT_EQ(dry["count"], 2);
  EXPECT_EQ(dry["permanent"], true);
  // This message arrives after the dry run and so gets a uid at or above the uidNext it returned.
  // The real run takes only uids below that value and therefore deletes 2 messages, not 3.
  srv->admin("POST", "/deliver?to=deniz@orvane.test&folder=trash", mail("A <a@x.example>", "yeni"), "message/rfc822");
  json run = {{"folder", "trash"}, {"uidNext", dry["uidNext"]}, {"uidValidity", dry["uidValidity"]}, {"permanent", true}};
  auto stale = run;
  // A different uidValidity means that the uids of the snapshot can no longer be trusted, so the
  // call is refused. The next call still deletes both messages, so the refused one removed
  // nothing.
  stale["uidValidity"] = dry["uidValidity"].get<int64_t>() + 1;
  EXPECT_EQ(call("POST", "/folders/empty", stale).status, 409);
  EXPECT_EQ(call("POST", "/folders/empty", run).body["count"], 2);
  auto left = page("folder=trash")["items"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["subject"], "yeni");
}

TEST_F(MailApiTest, ScheduledAndSnoozedItemsAreCountedListedAndCancelled) {
  // Times are built on the server's clock, since the tests can move it away from the clock of the
  // machine.
  int64_t now = srv->server_now();
  auto sched = call("POST", "/scheduled", json{{"to", {"ekin@orvane.test"}}, {"subject", "Sonra"}, {"text", "x"}, {"sendAt", now + 3600000}});
  ASSERT_EQ(sched.status, 201);
  // One second ahead is too soon to schedule. The next call fails for another reason, as it has a
  // valid time but no recipient.
  EXPECT_EQ(call("POST", "/scheduled", json{{"to", {"ekin@orvane.test"}}, {"sendAt", now + 1000}}).status, 400);
  EXPECT_EQ(call("POST", "/scheduled", json{{"subject", "alıcısız"}, {"sendAt", now + 3600000}}).status, 400);
  int64_t uid = srv->deliver("deniz@orvane.test", mail("A <a@x.example>", "ertele"))["uid"];
  auto snooze = call("POST", "/snooze", json{{"folder", "inbox"}, {"uid", uid}, {"until", now + 7200000}});
  ASSERT_EQ(snooze.status, 201);
  EXPECT_TRUE(page("folder=inbox")["items"].empty());
  // Snoozing moves the message out of the inbox into this folder, so it is listed in one place at
  // a time.
  EXPECT_EQ(page("folder=Ertelenen")["items"].size(), 1u);

  auto pending = srv->api("GET", "/v1/devices/me/pending", std::nullopt, token).body;
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0], (json{{"accountId", id}, {"send", 1}, {"snooze", 1}, {"followup", 0}}));
  auto items = call("GET", "/scheduled").body;
  // The send is due in one hour and the snooze in two, and they are listed in that order. The
  // checks and the cancel calls below rely on it.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["kind"], "send");
  EXPECT_EQ(items[0]["to"], json{"ekin@orvane.test"});
  EXPECT_EQ(items[1]["kind"], "snooze");

  // Ekin's session cannot cancel Deniz's items.
  EXPECT_EQ(srv->api("DELETE", "/v1/accounts/" + ekin_id + "/scheduled/" + items[0]["id"].get<std::string>(), std::nullopt, ekin_token).status, 404);
  EXPECT_EQ(call("DELETE", "/scheduled/" + items[0]["id"].get<std::string>()).status, 204);
  EXPECT_EQ(call("POST", "/snooze/" + items[1]["id"].get<std::string>() + "/cancel").status, 204);
  EXPECT_EQ(page("folder=inbox")["items"].size(), 1u);
  EXPECT_TRUE(call("GET", "/scheduled").body.empty());

  // A snooze comes back by itself when the server clock passes its time.
  uid = page("folder=inbox")["items"][0]["uid"];
  // Due two minutes after the time read at the start. The clock then jumps three minutes, 180000
  // ms against 120000, so the item is due at once, but the work is done in the background and has
  // to be polled for.
  ASSERT_EQ(call("POST", "/snooze", json{{"folder", "inbox"}, {"uid", uid}, {"until", now + 120000}}).status, 201);
  srv->advance_clock(180000);
  EXPECT_TRUE(ovt::eventually([&] { return page("folder=inbox")["items"].size() == 1; }));
}

TEST_F(MailApiTest, AdminEndsTheDeviceSessionsOfAnAccount) {
  // Just the one session from the fixture is ended. Deniz's token stops working at the next call,
  // while Ekin's session goes on.
  EXPECT_EQ(srv->admin("DELETE", "/devices?email=deniz@orvane.test").body["ended"], 1);
  EXPECT_EQ(call("GET", "/folders").status, 401);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/folders", std::nullopt, ekin_token).status, 200);
  EXPECT_EQ(srv->admin("DELETE", "/devices?email=yok@orvane.test").status, 404);
}

TEST_F(MailApiTest, AddressBookLookupAndQuickAdd) {
  auto q = call("POST", "/addressbook/contacts/quick", json{{"address", "Ayse@Kuzey.example"}, {"name", "Ayşe"}}).body;
  EXPECT_EQ(q["created"], true);
  // The address differs from the first one only in case, so it finds the existing contact and
  // returns its id instead of making a second one.
  auto again = call("POST", "/addressbook/contacts/quick", json{{"address", "ayse@kuzey.example"}, {"name", "Ayşe Y."}}).body;
  EXPECT_EQ(again["created"], false);
  EXPECT_EQ(again["contact"]["id"], q["contact"]["id"]);
  auto found = call("POST", "/addressbook/lookup", json{{"addresses", {"ayse@kuzey.example", "yok@x.example"}}}).body;
  // The result maps each known address to its contact id. An unknown address is left out, not
  // listed with a null.
  EXPECT_EQ(found["found"], (json{{"ayse@kuzey.example", q["contact"]["id"]}}));
  // Another account's book is its own.
  auto other = srv->api("POST", "/v1/accounts/" + ekin_id + "/addressbook/lookup", json{{"addresses", {"ayse@kuzey.example"}}}, ekin_token);
  EXPECT_TRUE(other.body["found"].empty());
}

// Mail that used to take the server down or show nothing, read through the real server: a
// deeply nested HTML body comes back bounded with its text; a forwarded message comes back as
// a message (headers and body) and as its .eml; HTML past the size limit says it is cut.
TEST_F(MailApiTest, MessageDetailIsBoundedAndShowsAttachedMessages) {
  auto detail = [&](const std::string& raw) {
    auto st = srv->deliver("deniz@orvane.test", raw);
    return call("GET", "/message?folder=inbox&uid=" + std::to_string(st["uid"].get<int>())).body;
  };
  auto html_mail = [](const std::string& subject, const std::string& html) {
    return "From: A <a@x.example>\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n";
  };
  std::string deep;
  for (int i = 0; i < 4000; ++i) deep += "<div><b><i>";
  deep += "dipteki metin";
  auto d = detail(html_mail("derin", deep));
  std::string html = d["html"];
  EXPECT_NE(html.find("dipteki metin"), std::string::npos);
  size_t open = 0;
  for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) open += html[i + 1] != '/';
  EXPECT_LE(open, 300u);  // the tags of the deepest 256 levels, not of 12 000
  EXPECT_EQ(d["bodyCut"], false);

  std::string big;
  while (big.size() < (1u << 20) + 100) big += "<p>satır satır</p>";
  auto cut = detail(html_mail("büyük", big));
  EXPECT_EQ(cut["bodyCut"], true);
  EXPECT_NE(cut["html"].get<std::string>().find("satır"), std::string::npos);

  auto fwd = detail(
      "From: A <a@x.example>\r\nTo: deniz@orvane.test\r\nSubject: Fwd: rapor\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nAşağıda.\r\n"
      "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: Ayşe <ayse@kuzey.example>\r\nTo: a@x.example\r\n"
      "Subject: Rapor\r\nDate: Mon, 02 Mar 2026 09:00:00 +0300\r\nContent-Type: text/html\r\n\r\n"
      "<p onclick=\"x()\">Rapor <b>ekte</b>.</p>\r\n--B--\r\n");
  EXPECT_EQ(fwd["text"], "Aşağıda.");
  ASSERT_EQ(fwd["attachedMessages"].size(), 1u) << fwd.dump();
  auto m = fwd["attachedMessages"][0];
  EXPECT_EQ(m["subject"], "Rapor");
  EXPECT_EQ(m["from"]["address"], "ayse@kuzey.example");
  EXPECT_EQ(m["date"], "2026-03-02T06:00:00Z");
  EXPECT_EQ(m["html"], "<p>Rapor <b>ekte</b>.</p>");
  ASSERT_EQ(fwd["attachments"].size(), 1u);
  EXPECT_EQ(fwd["attachments"][0]["index"], m["index"]);
  EXPECT_EQ(fwd["attachments"][0]["contentType"], "message/rfc822");
}

}  // namespace
