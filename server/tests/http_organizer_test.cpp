// The address book, tasks and notes over real TLS: saving contacts within their limits, pages
// and search, groups and members, importing with a dry run and duplicates, exporting and
// reading the file back; tasks with due dates, reminders and the message they came from;
// notes with their colour, pin, limits and lifetime. Every account sees only its own.
#include <gtest/gtest.h>

#include <set>

#include "harness.h"
#include "util/text.h"

using ovt::json;

namespace {

class OrganizerApiTest : public ovt::TwoAccountsTest {
 protected:
  json contact(const json& body, int want = 200) {
    auto r = call("POST", "/addressbook/contacts", body);
    EXPECT_EQ(r.status, want) << r.raw;
    return r.body;
  }
  json page(const std::string& query) {
    auto r = call("GET", "/addressbook/contacts" + query);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  json import(const std::string& file, bool dry, const std::string& group = "") {
    json body = {{"data", ov::base64_encode(file)}, {"dryRun", dry}};
    if (!group.empty()) body["groupId"] = group;
    auto r = call("POST", "/addressbook/import", body);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  json tasks() { return call("GET", "/tasks").body["tasks"]; }
  json task(const std::string& tid) {
    for (auto& t : tasks())
      if (t["id"] == tid) return t;
    return nullptr;
  }
  json notes() { return call("GET", "/notes").body["notes"]; }
};

TEST_F(OrganizerApiTest, ContactsAreSavedWithEveryFieldAndRefusedPastTheirLimits) {
  json full = {{"firstName", "Ayşe"},
               {"lastName", "Yılmaz"},
               {"nickname", "Ayşo"},
               {"organization", "Kuzey"},
               {"department", "Satış"},
               {"jobTitle", "Şef"},
               {"emails", {{{"label", "work"}, {"value", "ayse@x.example"}}, {{"label", ""}, {"value", "  "}}}},
               {"phones", {{{"label", "mobile"}, {"value", "+90 532 000 00 00"}}}},
               {"urls", {{{"label", "Blog"}, {"value", "https://ayse.example"}}}},
               {"addresses", {{{"label", "home"}, {"street", "Atatürk Cd. 5"}, {"city", "İzmir"}}, {{"label", "work"}}}},
               {"birthday", "--04-12"},
               {"notes", "iki\nsatır"}};
  json c = contact(full);
  EXPECT_EQ(c["name"], "Ayşe Yılmaz");
  EXPECT_EQ(c["source"], "");
  EXPECT_EQ(c["emails"].size(), 1u) << "the empty row is dropped";
  EXPECT_EQ(c["addresses"].size(), 1u) << "the address without parts is dropped";
  EXPECT_EQ(c["birthday"], "--04-12");
  std::string cid = c["id"];
  auto got = call("GET", "/addressbook/contacts/" + cid);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["notes"], "iki\nsatır");
  EXPECT_EQ(got.body["urls"][0]["label"], "Blog");

  full["displayName"] = "Ayşe Y.";
  auto put = call("PUT", "/addressbook/contacts/" + cid, full);
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(put.body["name"], "Ayşe Y.");
  // The lookup the reading pane makes follows the edited addresses.
  EXPECT_EQ(call("POST", "/addressbook/lookup", json{{"addresses", {"ayse@x.example"}}}).body["found"]["ayse@x.example"], cid);

  auto rows = [](size_t n, const char* value) {
    json a = json::array();
    for (size_t i = 0; i < n; ++i) a.push_back({{"label", ""}, {"value", value}});
    return a;
  };
  struct Case {
    const char* name;
    json body;
    std::string error;
  } cases[] = {
      {"a name of 121 characters", {{"firstName", std::string(121, 'a')}}, "'firstName' can have at most 120 characters."},
      {"an organisation of 201", {{"organization", std::string(201, 'a')}}, "'organization' can have at most 200 characters."},
      {"notes of 4001", {{"firstName", "x"}, {"notes", std::string(4001, 'a')}}, "'notes' can have at most 4000 characters."},
      {"21 e-mail rows", {{"firstName", "x"}, {"emails", rows(21, "a@x.example")}}, "At most 20 e-mail addresses can be added."},
      {"21 phones", {{"firstName", "x"}, {"phones", rows(21, "1")}}, "At most 20 phone numbers can be added."},
      {"11 web addresses", {{"firstName", "x"}, {"urls", rows(11, "https://x")}}, "At most 10 web addresses can be added."},
      {"a phone of 41", {{"firstName", "x"}, {"phones", rows(1, "111111111111111111111111111111111111111111")}},
       "'value' can have at most 40 characters."},
      {"a bad e-mail", {{"firstName", "x"}, {"emails", rows(1, "ayse@x")}}, "Invalid e-mail address: ayse@x"},
      {"a bad birthday", {{"firstName", "x"}, {"birthday", "--02-30"}}, "The birthday must be YYYY-MM-DD or --MM-DD."},
      {"a line break in a name", {{"firstName", "a\r\nBcc: x@y"}}, "'firstName' cannot contain control characters."},
      {"nothing at all", {{"notes", "yalnız not"}}, "A contact needs a name, an organisation, an e-mail address or a phone number."},
      {"an unknown group", {{"firstName", "x"}, {"groups", {"gnope"}}}, "Group not found."},
  };
  for (auto& k : cases) {
    auto r = call("POST", "/addressbook/contacts", k.body);
    EXPECT_EQ(r.status, 400) << k.name;
    EXPECT_EQ(r.body.value("error", ""), k.error) << k.name;
  }
  EXPECT_EQ(page("")["count"], 1) << "nothing refused was stored";

  // Another account neither sees nor reaches the contact.
  EXPECT_EQ(as_ekin("GET", "/addressbook/contacts/" + cid).status, 404);
  EXPECT_EQ(as_ekin("DELETE", "/addressbook/contacts/" + cid).status, 404);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + id + "/addressbook/contacts", std::nullopt, ekin_token).status, 403);

  EXPECT_EQ(call("DELETE", "/addressbook/contacts/" + cid).status, 204);
  EXPECT_EQ(call("GET", "/addressbook/contacts/" + cid).status, 404);
  EXPECT_TRUE(call("POST", "/addressbook/lookup", json{{"addresses", {"ayse@x.example"}}}).body["found"].empty());
}

TEST_F(OrganizerApiTest, PagesSearchAndGroups) {
  std::string csv = "Name,E-mail Address\n";
  for (int i = 0; i < 250; ++i) csv += "Kişi " + std::to_string(1000 + i) + ",k" + std::to_string(i) + "@x.example\n";
  csv += "Şükrü Öğüt,sukru@x.example\n";
  EXPECT_EQ(import(csv, false)["added"], 251);

  json first = page("?limit=200");
  EXPECT_EQ(first["items"].size(), 200u);
  EXPECT_EQ(first["total"], 251);
  json rest = page("?offset=200&limit=200");
  EXPECT_EQ(rest["items"].size(), 51u);
  EXPECT_EQ(rest["offset"], 200);
  std::set<std::string> ids;
  for (auto* p : {&first, &rest})
    for (auto& c : (*p)["items"]) ids.insert(c["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 251u) << "no contact on two pages";
  EXPECT_EQ(page("?limit=5000")["items"].size(), 200u) << "a page is at most 200";

  // Search folds Turkish letters and case, and reads addresses too.
  for (const char* q : {"%C5%9F%C3%BCkr%C3%BC", "SUKRU", "ogut", "sukru%40x"}) {
    json r = page(std::string("?q=") + q);
    ASSERT_EQ(r["total"], 1) << q;
    EXPECT_EQ(r["items"][0]["name"], "Şükrü Öğüt") << q;
    EXPECT_EQ(r["count"], 251) << q;
  }

  auto g = call("POST", "/addressbook/groups", json{{"name", "  Atlas Ekibi "}});
  ASSERT_EQ(g.status, 200) << g.raw;
  std::string gid = g.body["id"];
  EXPECT_EQ(call("POST", "/addressbook/groups", json{{"name", std::string(81, 'g')}}).status, 400);
  EXPECT_EQ(call("POST", "/addressbook/groups", json{{"name", " "}}).status, 400);
  std::vector<std::string> some = {first["items"][0]["id"], first["items"][1]["id"], first["items"][2]["id"]};
  auto m = call("POST", "/addressbook/groups/" + gid + "/members", json{{"add", some}});
  EXPECT_EQ(m.body, (json{{"added", 3}, {"removed", 0}}));
  // Adding members already there counts only the new ones; another account's contact is not added.
  std::string ekins = as_ekin("POST", "/addressbook/contacts", json{{"firstName", "Ekin'in"}}).body["id"];
  m = call("POST", "/addressbook/groups/" + gid + "/members", json{{"add", {some[0], first["items"][3]["id"], ekins}}, {"remove", {some[2]}}});
  EXPECT_EQ(m.body, (json{{"added", 1}, {"removed", 1}}));
  EXPECT_EQ(as_ekin("POST", "/addressbook/groups/" + gid + "/members", json{{"add", {ekins}}}).status, 404);

  auto groups = call("GET", "/addressbook/groups").body["groups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["name"], "Atlas Ekibi");
  EXPECT_EQ(groups[0]["count"], 3);
  EXPECT_EQ(page("?group=" + gid)["total"], 3);
  EXPECT_EQ(page("?group=none")["total"], 248);
  EXPECT_EQ(call("GET", "/addressbook/contacts?group=gnope").status, 404);
  EXPECT_EQ(page("?group=" + gid)["items"][0]["groups"], json{gid});

  // The group's members are what compose suggests for it.
  bool suggested = false;
  json suggestions = call("GET", "/addressbook/suggest?q=atlas").body["items"];
  for (auto& s : suggestions)
    if (s["kind"] == "group" && s["groupId"] == gid) suggested = s["members"].size() == 3;
  EXPECT_TRUE(suggested) << suggestions;

  EXPECT_EQ(call("PUT", "/addressbook/groups/" + gid, json{{"name", "Atlas"}}).status, 204);
  EXPECT_EQ(call("GET", "/addressbook/groups").body["groups"][0]["name"], "Atlas");
  EXPECT_EQ(call("DELETE", "/addressbook/groups/" + gid).status, 204);
  EXPECT_TRUE(call("GET", "/addressbook/groups").body["groups"].empty());
  EXPECT_EQ(page("")["count"], 251) << "deleting a group keeps its contacts";

  auto del = call("POST", "/addressbook/contacts/delete", json{{"ids", {some[0], some[1], ekins}}});
  EXPECT_EQ(del.body["deleted"], 2);
  EXPECT_EQ(page("")["count"], 249);
  EXPECT_EQ(as_ekin("GET", "/addressbook/contacts").body["count"], 1);
}

TEST_F(OrganizerApiTest, ImportReportsADryRunAndDuplicatesAndExportReadsBack) {
  contact({{"firstName", "Var"}, {"emails", {{{"label", ""}, {"value", "known@x.example"}}}}});
  std::string vcf =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Yeni Kişi\r\nEMAIL;TYPE=work:new@x.example\r\nCATEGORIES:Müşteri\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bilinen\r\nEMAIL:KNOWN@x.example\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Aynı dosyada iki kez\r\nEMAIL:new@x.example\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:adsız\r\nEND:VCARD\r\n";
  json dry = import(vcf, true);
  EXPECT_EQ(dry["format"], "vcard");
  EXPECT_EQ(dry["found"], 3);
  EXPECT_EQ(dry["added"], 1);
  EXPECT_EQ(dry["duplicates"], 2);
  EXPECT_EQ(dry["invalid"], 1);
  EXPECT_EQ(dry["groupsCreated"], 1);
  EXPECT_EQ(dry["sample"], json{"Yeni Kişi"});
  EXPECT_EQ(dry["limitReached"], false);
  EXPECT_EQ(page("")["count"], 1) << "a dry run adds nothing";
  EXPECT_TRUE(call("GET", "/addressbook/groups").body["groups"].empty()) << "nor groups";

  auto g = call("POST", "/addressbook/groups", json{{"name", "İçe aktarılan"}});
  json real = import(vcf, false, g.body["id"]);
  EXPECT_EQ(real["added"], 1);
  json added = page("?q=yeni")["items"][0];
  EXPECT_EQ(added["source"], "import");
  EXPECT_EQ(added["groups"].size(), 2u) << "the chosen group and the file's category";
  EXPECT_EQ(import(vcf, true)["added"], 0) << "importing again finds only known people";

  // A CSV with Turkish letters in Windows-1254 and semicolons.
  json csv = import("Ad;Soyad;E-posta\n\xC7\x61\xF0la;\xDE\x65n;cagla@x.example\n", false);
  EXPECT_EQ(csv["format"], "csv");
  EXPECT_EQ(csv["added"], 1);
  EXPECT_EQ(page("?q=cagla")["items"][0]["name"], "Çağla Şen");

  // A phone's photo makes a line far past the reader's bound: the card is read, the photo
  // dropped, and the report says nothing of too many contacts.
  std::string photo = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fotoğraflı\r\nEMAIL:foto@x.example\r\nPHOTO;ENCODING=b;TYPE=JPEG:" +
                      std::string(200000, 'A') + "\r\nEND:VCARD\r\n";
  json with_photo = import(photo, true);
  EXPECT_EQ(with_photo["added"], 1);
  EXPECT_EQ(with_photo["truncated"], false);

  EXPECT_EQ(call("POST", "/addressbook/import", json{{"data", "%%%"}}).status, 400);
  auto big = call("POST", "/addressbook/import", json{{"data", ov::base64_encode(std::string((5u << 20) + 1, 'a'))}});
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body["error"], "The file can be at most 5 MB");

  // Every export, read back as a dry run, holds the same people: all of them already known.
  json all = page("");
  for (json body : {json{{"format", "vcard"}}, json{{"format", "csv"}, {"style", "google"}}, json{{"format", "csv"}, {"style", "outlook"}}}) {
    auto r = call("POST", "/addressbook/export", body);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["count"], all["count"]) << body;
    json back = import(r.body["content"].get<std::string>(), true);
    EXPECT_EQ(back["found"], all["count"]) << body;
    EXPECT_EQ(back["added"], 0) << body;
    EXPECT_EQ(back["duplicates"], all["count"]) << body;
  }
  auto one = call("POST", "/addressbook/export", json{{"format", "vcard"}, {"ids", {added["id"]}}});
  EXPECT_EQ(one.body["count"], 1);
  EXPECT_NE(one.body["content"].get<std::string>().find("FN:Yeni Kişi"), std::string::npos);
  EXPECT_EQ(one.body["mime"], "text/vcard");
  auto grp = call("POST", "/addressbook/export", json{{"format", "csv"}, {"style", "outlook"}, {"group", g.body["id"]}});
  EXPECT_EQ(grp.body["count"], 1);
  EXPECT_EQ(call("POST", "/addressbook/export", json{{"format", "pdf"}}).status, 400);
}

TEST_F(OrganizerApiTest, TasksKeepDueDatesRemindersAndTheirMessage) {
  auto made = call("POST", "/tasks", json{{"title", " İlk\ngörev "}, {"dueDate", "2026-03-04"}, {"remindAt", 1772600000000}, {"starred", true}});
  ASSERT_EQ(made.status, 200) << made.raw;
  std::string tid = made.body["id"];
  EXPECT_EQ(made.body["title"], "İlk görev");
  EXPECT_EQ(made.body["reminderPending"], true);
  EXPECT_EQ(made.body["starred"], true);
  EXPECT_EQ(call("GET", "/tasks").body["maxTitle"], 300);

  EXPECT_EQ(call("PATCH", "/tasks/" + tid, json{{"dueTime", "09:30"}, {"notes", "not"}}).status, 200);
  EXPECT_EQ(task(tid)["dueTime"], "09:30");
  // Clearing the due date clears its time too; a time alone is refused.
  EXPECT_EQ(call("PATCH", "/tasks/" + tid, json{{"dueDate", nullptr}}).status, 200);
  EXPECT_EQ(task(tid)["dueTime"], nullptr);
  EXPECT_EQ(call("PATCH", "/tasks/" + tid, json{{"dueTime", "10:00"}}).status, 400);

  // An acknowledged reminder is no longer owed, until it is moved to a new time.
  call("PATCH", "/tasks/" + tid, json{{"reminderSeen", true}});
  EXPECT_EQ(task(tid)["reminderPending"], false);
  call("PATCH", "/tasks/" + tid, json{{"remindAt", 1772700000000}});
  EXPECT_EQ(task(tid)["reminderPending"], true);
  call("PATCH", "/tasks/" + tid, json{{"done", true}});
  EXPECT_EQ(task(tid)["done"], true);
  EXPECT_TRUE(task(tid)["doneAt"].is_number());
  EXPECT_EQ(task(tid)["reminderPending"], false) << "a done task owes no reminder";
  call("PATCH", "/tasks/" + tid, json{{"done", false}});
  EXPECT_EQ(task(tid)["doneAt"], nullptr);

  struct Case {
    const char* name;
    json body;
  } bad[] = {
      {"an empty title", {{"title", "  "}}},
      {"a title of 301", {{"title", std::string(301, 't')}}},
      {"notes of 5001", {{"title", "x"}, {"notes", std::string(5001, 'n')}}},
      {"a wrong date", {{"title", "x"}, {"dueDate", "2026-02-30"}}},
      {"a wrong time", {{"title", "x"}, {"dueDate", "2026-02-03"}, {"dueTime", "24:00"}}},
      {"a reminder as text", {{"title", "x"}, {"remindAt", "yarın"}}},
      {"a source without uid", {{"title", "x"}, {"source", {{"folder", "INBOX"}}}}},
      {"an unknown field", {{"title", "x"}, {"owner", "y"}}},
  };
  for (auto& b : bad) EXPECT_EQ(call("POST", "/tasks", b.body).status, 400) << b.name;
  EXPECT_EQ(tasks().size(), 1u);

  // A task made from a message finds it again after the message moved.
  int64_t uid = srv->deliver("deniz@orvane.test",
                             "From: Mehmet <m@x.example>\r\nTo: deniz@orvane.test\r\nSubject: Teklif\r\nMessage-ID: <teklif-1@x>\r\n\r\nMerhaba\r\n")["uid"];
  auto from_mail = call("POST", "/tasks", json{{"title", "Teklif"},
                                               {"source", {{"folder", "INBOX"}, {"uid", uid}, {"messageId", "<teklif-1@x>"},
                                                           {"subject", "Teklif"}, {"from", "Mehmet <m@x.example>"}}}});
  ASSERT_EQ(from_mail.status, 200) << from_mail.raw;
  std::string mid = from_mail.body["id"];
  EXPECT_EQ(task(mid)["source"]["uid"], uid);
  ASSERT_EQ(call("POST", "/move", json{{"folder", "INBOX"}, {"uids", {uid}}, {"to", "archive"}}).status, 204);
  json moved = task(mid)["source"];
  EXPECT_NE(moved["folder"], "INBOX");
  EXPECT_TRUE(moved["uid"].is_number());
  auto gone = call("POST", "/tasks", json{{"title", "Kayıp"}, {"source", {{"folder", "INBOX"}, {"uid", 999}, {"messageId", "<yok@x>"}}}});
  EXPECT_EQ(task(gone.body["id"])["source"]["uid"], nullptr);

  EXPECT_TRUE(as_ekin("GET", "/tasks").body["tasks"].empty());
  EXPECT_EQ(as_ekin("PATCH", "/tasks/" + tid, json{{"done", true}}).status, 404);
  EXPECT_EQ(call("DELETE", "/tasks/" + tid).status, 204);
  EXPECT_EQ(call("DELETE", "/tasks/" + tid).status, 404);
}

TEST_F(OrganizerApiTest, NotesArePinnedColouredLimitedAndForgottenAfterAYear) {
  for (const char* t : {"birinci", "ikinci", "üçüncü"}) EXPECT_EQ(call("POST", "/notes", json{{"text", t}}).status, 200);
  json list = notes();
  ASSERT_EQ(list.size(), 3u);
  std::string oldest = list[2]["id"];
  EXPECT_EQ(call("PUT", "/notes/" + oldest, json{{"pinned", true}, {"color", "sari"}}).status, 204);
  list = notes();
  EXPECT_EQ(list[0]["id"], oldest) << "pinned notes come first";
  EXPECT_EQ(list[0]["color"], "sari");
  EXPECT_EQ(call("GET", "/notes").body["maxChars"], 10000);

  EXPECT_EQ(call("POST", "/notes", json{{"text", std::string(10001, 'n')}}).status, 400);
  EXPECT_EQ(call("POST", "/notes", json{{"text", "  "}}).status, 400);
  EXPECT_EQ(call("PUT", "/notes/" + oldest, json{{"color", "kirmizi"}}).status, 400);
  EXPECT_EQ(call("PUT", "/notes/nnope", json{{"pinned", true}}).status, 404);
  EXPECT_EQ(as_ekin("DELETE", "/notes/" + oldest).status, 404);

  for (int i = 3; i < 200; ++i) ASSERT_EQ(call("POST", "/notes", json{{"text", "n" + std::to_string(i)}}).status, 200);
  EXPECT_EQ(call("POST", "/notes", json{{"text", "fazla"}}).status, 409);
  EXPECT_EQ(call("DELETE", "/notes/" + oldest).status, 204);
  EXPECT_EQ(notes().size(), 199u);

  // A note untouched for a year is gone, and makes room.
  // (A session unused that long has ended: each step signs in again.)
  std::string kept = notes()[0]["id"];
  srv->advance_clock(200LL * 24 * 3600 * 1000);
  token = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1")["token"];
  EXPECT_EQ(call("PUT", "/notes/" + kept, json{{"text", "güncel"}}).status, 204);
  srv->advance_clock(200LL * 24 * 3600 * 1000);
  token = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1")["token"];
  list = notes();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["text"], "güncel");
}

}  // namespace
