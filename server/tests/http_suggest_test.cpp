// What the compose screen reads while the user types, over real TLS: hidden suggestions,
// recent correspondents, address-book suggestions (with the demo address book) and the
// subject search in Sent.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Percent-encodes a query value, so that Turkish letters, spaces, quotes and a literal % reach the
// server as typed. It relies on the library's detail namespace, which is not its public interface
// and may change with an upgrade.
std::string enc(const std::string& v) { return httplib::detail::encode_query_param(v); }

// Builds a small plain-text message to deniz. "extra" goes between two header lines, so each
// header in it must end with its own CRLF; without that it would run into Content-Type.
std::string mail(const std::string& from, const std::string& subject, const std::string& date,
                 const std::string& extra = "") {
  // Counts across all tests in the process, so each message gets its own Message-ID: s1@test,
  // s2@test and so on.
  static int n = 0;
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + subject + "\r\nDate: " + date +
         "\r\nMessage-ID: <s" + std::to_string(++n) + "@test>\r\n" + extra +
         "Content-Type: text/plain; charset=utf-8\r\n\r\nMerhaba\r\n";
}

// Adds two shortcuts to the two-account fixture. call() takes the path after the account and acts
// for deniz; requests for ekin are written out in full through srv->api with ekin's token, which
// is how the tests check that the accounts are kept apart.
class SuggestApiTest : public ovt::TwoAccountsTest {
 protected:
  // Keeps the server's order, so a comparison with a vector checks the ranking as well as the
  // content.
  std::vector<std::string> recent(const std::string& q) {
    auto r = call("GET", "/contacts?q=" + enc(q));
    EXPECT_EQ(r.status, 200) << r.raw;
    std::vector<std::string> out;
    for (auto& c : r.body["contacts"]) out.push_back(c["address"]);
    return out;
  }
  // ASSERT macros need a void function, and a failure here leaves only this helper, not the test
  // that called it.
  void send(const json& to, const std::string& subject) {
    auto r = call("POST", "/send", json{{"to", to}, {"subject", subject}, {"text", "x"}});
    ASSERT_EQ(r.status, 200) << r.raw;
  }
};

TEST_F(SuggestApiTest, HiddenSuggestionsArePerAccountIdempotentAndAddressesIgnoreCase) {
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=addr").body["values"], json::array());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(call("POST", "/suggest-hidden", json{{"kind", "addr"}, {"value", "  Ayse@Example.COM "}}).status, 204);
    EXPECT_EQ(call("POST", "/suggest-hidden", json{{"kind", "subj"}, {"value", "Şubat raporu"}}).status, 204);
  }
  EXPECT_EQ(call("POST", "/suggest-hidden", json{{"kind", "addr"}, {"value", "ayse@example.com"}}).status, 204);
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=addr").body["values"], json::array({"ayse@example.com"}));
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=subj").body["values"], json::array({"Şubat raporu"}));
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + ekin_id + "/suggest-hidden?kind=addr", std::nullopt, ekin_token).body["values"],
            json::array());
  // A valid token for deniz does not open ekin's list: 403.
  EXPECT_EQ(srv->api("POST", "/v1/accounts/" + ekin_id + "/suggest-hidden", json{{"kind", "addr"}, {"value", "x@y.example"}}, token)
                .status,
            403);

  // Removal matches an address in any case; removing what is not there is fine too.
  EXPECT_EQ(call("DELETE", "/suggest-hidden?kind=addr&value=" + enc("AYSE@example.com")).status, 204);
  EXPECT_EQ(call("DELETE", "/suggest-hidden?kind=addr&value=" + enc("AYSE@example.com")).status, 204);
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=addr").body["values"], json::array());
  // Subjects are kept as typed.
  EXPECT_EQ(call("DELETE", "/suggest-hidden?kind=subj&value=" + enc("şubat RAPORU")).status, 204);
  // The removal above answered 204 although it matched nothing: the subject differed in case, so
  // the entry is still there.
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=subj").body["values"], json::array({"Şubat raporu"}));
}

TEST_F(SuggestApiTest, BadHiddenSuggestionRequestsAreRefusedAndChangeNothing) {
  // One good entry goes in first; the last check of the test must find it alone and unchanged.
  ASSERT_EQ(call("POST", "/suggest-hidden", json{{"kind", "subj"}, {"value", "Kalır"}}).status, 204);
  struct Case {
    const char* name;
    json body;
  } posts[] = {
      {"no kind", {{"value", "a"}}},
      {"unknown kind", {{"kind", "name"}, {"value", "a"}}},
      {"no value", {{"kind", "subj"}}},
      {"blank value", {{"kind", "subj"}, {"value", "   "}}},
      {"value a number", {{"kind", "subj"}, {"value", 5}}},
      {"subject over 300", {{"kind", "subj"}, {"value", std::string(301, 'a')}}},
      {"address over 254", {{"kind", "addr"}, {"value", std::string(250, 'a') + "@x.example"}}},
      {"unknown field", {{"kind", "subj"}, {"value", "a"}, {"extra", 1}}},
  };
  // The two length cases are just past their limits: a subject of 301 characters, and an address
  // of 250 + 10 = 260. Each refusal must also carry an error text.
  for (auto& c : posts) {
    auto r = call("POST", "/suggest-hidden", c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << c.name;
  }
  // The method follows from the path: the one with a "value" is sent as DELETE, the other two as
  // GET.
  for (const char* q : {"/suggest-hidden", "/suggest-hidden?kind=x", "/suggest-hidden?kind=subj&value="})
    EXPECT_EQ(call(std::string(q).find("value") != std::string::npos ? "DELETE" : "GET", q).status, 400) << q;
  // The value is the stored "Kalır" in encoded form, so only the unknown kind can be the reason
  // for the refusal.
  EXPECT_EQ(call("DELETE", "/suggest-hidden?kind=bogus&value=Kal%C4%B1r").status, 400);
  EXPECT_EQ(call("GET", "/suggest-hidden?kind=subj").body["values"], json::array({"Kalır"}));
}

TEST_F(SuggestApiTest, RecentCorrespondentsComeFromPeopleNotMachinesNewestFirst) {
  // The one real person among four senders. The name is written as an encoded word, so the
  // searches below find it only if it was decoded before being stored or matched.
  srv->deliver("deniz@orvane.test", mail("=?utf-8?q?=C5=9Eule_=C3=87=C4=B1nar?= <sule@firma.example>", "Teklif",
                                         "Mon, 02 Mar 2026 10:00:00 +0300"));
  // This sender and the next two must stay out of the list: a no-reply address, a message with
  // List-Unsubscribe, and the account's own address.
  srv->deliver("deniz@orvane.test", mail("Servis <no-reply@servis.example>", "Kod", "Mon, 02 Mar 2026 11:00:00 +0300"));
  srv->deliver("deniz@orvane.test", mail("Bülten <bulten@haber.example>", "Haberler", "Mon, 02 Mar 2026 12:00:00 +0300",
                                         "List-Unsubscribe: <mailto:cik@haber.example>\r\n"));
  srv->deliver("deniz@orvane.test", mail("Kendim <deniz@orvane.test>", "Not", "Mon, 02 Mar 2026 13:00:00 +0300"));
  // The account's own address is among the recipients too, so it must be left out of sent mail as
  // well as received mail.
  send({"ismail@firma.example", "deniz@orvane.test"}, "Merhaba");

  // Matching ignores case and folds Turkish letters: "ŞULE", "çınar" and plain "cinar" all find
  // Şule Çınar.
  EXPECT_EQ(recent("ŞULE"), std::vector<std::string>{"sule@firma.example"});
  EXPECT_EQ(recent("çınar"), std::vector<std::string>{"sule@firma.example"});
  EXPECT_EQ(recent("cinar"), std::vector<std::string>{"sule@firma.example"});
  auto r = call("GET", "/contacts?q=sule").body["contacts"];
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["name"], "Şule Çınar");
  // The address sent to today comes before the one that wrote yesterday.
  EXPECT_EQ(recent("firma"), (std::vector<std::string>{"ismail@firma.example", "sule@firma.example"}));
  for (const char* none : {"no-reply", "servis", "bulten", "deniz"}) EXPECT_TRUE(recent(none).empty()) << none;

  // A hidden address is left out.
  ASSERT_EQ(call("POST", "/suggest-hidden", json{{"kind", "addr"}, {"value", "ISMAIL@firma.example"}}).status, 204);
  EXPECT_EQ(recent("firma"), std::vector<std::string>{"sule@firma.example"});

  // Each account has its own correspondents.
  auto e = srv->api("GET", "/v1/accounts/" + ekin_id + "/contacts?q=firma", std::nullopt, ekin_token);
  EXPECT_EQ(e.body["contacts"], json::array());

  // A missing, empty or blank query is an error, not a request for the full list.
  for (const char* q : {"/contacts", "/contacts?q=", "/contacts?q=%20%20"}) EXPECT_EQ(call("GET", q).status, 400) << q;
  EXPECT_EQ(call("GET", "/contacts?q=" + std::string(201, 'a')).status, 400);
}

TEST_F(SuggestApiTest, AtMostTwentyCorrespondentsAreAnswered) {
  // The messages are a minute apart, 10:00 to 10:24, with the minute padded to two digits to keep
  // the date valid. k24 is therefore the newest.
  for (int i = 0; i < 25; ++i)
    srv->deliver("deniz@orvane.test", mail("Kişi <k" + std::to_string(i) + "@kalabalik.example>", "Selam",
                                           "Mon, 02 Mar 2026 10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00 +0300"));
  auto r = recent("kalabalik");
  ASSERT_EQ(r.size(), 20u);
  // Shows that sorting comes before the cut to 20; keeping the first 20 delivered would put k19 at
  // the front.
  EXPECT_EQ(r.front(), "k24@kalabalik.example");
}

TEST_F(SuggestApiTest, SubjectSearchInSentMatchesAnywhereIgnoringTurkishCase) {
  send({"ekin@orvane.test"}, "Şubat raporu");
  send({"ekin@orvane.test"}, "Toplantı notları");
  send({"ekin@orvane.test"}, "Re: ŞUBAT bütçesi");
  send({"ekin@orvane.test"}, "Hazırlık 100% bitti");
  send({"ekin@orvane.test"}, "dosya_adi");

  // Runs a subject search in Sent and returns the subjects in the order of the answer. EXPECT does
  // not stop the lambda, so a body that is not an array is caught before the loop.
  auto subjects = [&](const std::string& q) {
    auto r = call("GET", "/search?folder=sent&scope=subject&q=" + enc(q));
    EXPECT_EQ(r.status, 200) << r.raw;
    std::vector<std::string> out;
    if (!r.body.is_array()) return out;
    for (auto& it : r.body) {
      EXPECT_EQ(it["folder"], "Sent");
      EXPECT_TRUE(it.contains("date") && it.contains("uid") && it.contains("messageId"));
      out.push_back(it["subject"]);
    }
    return out;
  };
  // Newest first: the reply was sent after the report, so it leads.
  EXPECT_EQ(subjects("şubat"), (std::vector<std::string>{"Re: ŞUBAT bütçesi", "Şubat raporu"}));
  EXPECT_EQ(subjects("SUBAT"), (std::vector<std::string>{"Re: ŞUBAT bütçesi", "Şubat raporu"}));
  // Matches in the middle of the word "Toplantı", not just at its start.
  EXPECT_EQ(subjects("lantı"), std::vector<std::string>{"Toplantı notları"});
  // Wildcard characters are plain text.
  EXPECT_EQ(subjects("%"), std::vector<std::string>{"Hazırlık 100% bitti"});
  EXPECT_EQ(subjects("_"), std::vector<std::string>{"dosya_adi"});
  // Quotes and SQL text are matched literally too: status 200 and no hits.
  EXPECT_EQ(subjects("' OR 1=1 --"), std::vector<std::string>{});

  // Word search over sender and subject, and the whole mailbox.
  auto w = call("GET", "/search?folder=sent&q=" + enc("topla"));
  ASSERT_TRUE(w.body.is_array()) << w.raw;
  // Without scope=subject the start of a word is enough: "topla" finds "Toplantı notları".
  ASSERT_EQ(w.body.size(), 1u);
  // With all=1 the answer is an object that holds the items and two completeness flags, not the
  // bare array of a folder search.
  auto all = call("GET", "/search?all=1&q=" + enc("şubat") + "&scope=subject");
  ASSERT_TRUE(all.body.is_object()) << all.raw;
  EXPECT_EQ(all.body["items"].size(), 2u);
  EXPECT_EQ(all.body["partial"], false);
  EXPECT_EQ(all.body["timedOut"], false);
  // The query may be empty when a filter is given. Sent messages do not count as unseen, so
  // nothing is found.
  EXPECT_EQ(call("GET", "/search?folder=sent&unseen=1&q=").body, json::array());
  // Characters that often have a meaning in search syntax must not turn into an error.
  EXPECT_EQ(call("GET", "/search?folder=sent&q=" + enc("\"*")).status, 200);

  struct Bad {
    const char* query;
    int status;
  } bad[] = {{"/search?q=x", 400},
             {"/search?folder=Yok&scope=subject&q=x", 404},
             {"/search?folder=sent&scope=names&q=x", 400},
             {"/search?folder=sent&since=2026-13-45", 400},
             {"/search?folder=sent&before=dün", 400},
             {"/search?folder=sent&larger=-5", 400}};
  // An unknown folder is 404; a missing folder, an unknown scope, an impossible date such as month
  // 13 or a negative size is 400.
  for (auto& b : bad) EXPECT_EQ(call("GET", b.query).status, b.status) << b.query;
}

TEST(SuggestDemoTest, AddressBookSuggestionsListContactsGroupsThenRecentPeople) {
  // No anchor date is set here, so the checks below look at kinds, names and order rather than
  // dates.
  ServerProcess srv({"--demo"});
  auto d = srv.sign_in("deniz@orvane.test", "Deniz-Demo-2026");
  std::string id = d["account"]["id"], token = d["token"];
  auto suggest = [&](const std::string& q) {
    auto r = srv.api("GET", "/v1/accounts/" + id + "/addressbook/suggest?q=" + enc(q), std::nullopt, token, "en");
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["items"];
  };

  auto atlas = suggest("atlas");
  ASSERT_FALSE(atlas.empty());
  std::vector<std::string> kinds;
  std::set<std::string> addresses;
  json group;
  // Records the kind of each item for the order check. Groups are kept aside because they have no
  // single address; for the rest, a failed insert means the same address came twice, for example
  // as both a contact and a recent person.
  for (auto& it : atlas) {
    kinds.push_back(it["kind"]);
    if (it["kind"] == "group") group = it;
    else EXPECT_TRUE(addresses.insert(it["address"].get<std::string>()).second) << "listed twice: " << it;
  }
  // Contacts first, then the group, then recent correspondents.
  EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
    // Turns the kinds into 0, 1 and 2, so contact, contact, group, recent is in order while
    // recent, contact is not.
    auto rank = [](const std::string& k) { return k == "contact" ? 0 : k == "group" ? 1 : 2; };
    return rank(a) < rank(b);
  }));
  EXPECT_EQ(kinds.front(), "contact");
  // group is still null if the loop met none, and the lines below need an object.
  ASSERT_TRUE(group.is_object());
  EXPECT_EQ(group["name"], "Atlas Projesi");
  EXPECT_TRUE(group["groupId"].is_string());
  EXPECT_EQ(group["members"].size(), 3u);
  EXPECT_LE(atlas.size(), 20u);

  // Names match ignoring Turkish case and letters.
  for (const char* q : {"AYŞE", "ayse", "yılmaz"}) {
    auto r = suggest(q);
    ASSERT_FALSE(r.empty()) << q;
    EXPECT_EQ(r[0]["kind"], "contact") << q;
    EXPECT_EQ(r[0]["address"], "ayse.yilmaz@kuzeylojistik.example") << q;
    EXPECT_EQ(r[0]["name"], "Ayşe Yılmaz") << q;
  }
  // A hidden address is dropped from the recent people, never from the address book.
  auto recent_kuzey = [&] {
    // Searches again on each call, so the same lambda gives the list before and after the address
    // is hidden.
    std::vector<std::string> out;
    for (auto& it : suggest("kuzey"))
      if (it["kind"] == "recent") out.push_back(it["address"]);
    return out;
  };
  auto before = recent_kuzey();
  // The next request uses before[0], so the test has to stop here if the list is empty.
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(srv.api("POST", "/v1/accounts/" + id + "/suggest-hidden", json{{"kind", "addr"}, {"value", before[0]}}, token).status,
            204);
  auto after = recent_kuzey();
  EXPECT_EQ(std::find(after.begin(), after.end(), before[0]), after.end());
  EXPECT_EQ(srv.api("GET", "/v1/accounts/" + id + "/addressbook/suggest?q=", std::nullopt, token).status, 400);
}

}  // namespace
