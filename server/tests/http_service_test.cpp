// Service-wide endpoints, bad input, preferences, the admin interface and the data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

namespace fs = std::filesystem;

// Fixture for the service-wide tests. Googletest builds a new object for each test, so a clock
// offset, preference or message set in one does not carry into the next. Tests change state
// through srv->admin or srv->api, then read it back through srv->api with this account's token.
// Several of them count on an empty mailbox at the start: usedBytes 0, and uid 1 for the first
// delivery.
class ServiceTest : public ::testing::Test {
 protected:
  // The account has to exist before the sign-in. Token and id come from the same reply, and a
  // reply without them throws on conversion to std::string, which fails the test here rather than
  // in its body.
  void SetUp() override {
    srv = std::make_unique<ServerProcess>();
    srv->create_account("deniz@orvane.test", "Deniz-Parola-1");
    auto s = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
    token = s["token"];
    id = s["account"]["id"];
  }
  std::string prefs() { return "/v1/accounts/" + id + "/user-prefs"; }
  // Held by pointer so that the server starts in SetUp and ends with the fixture object.
  std::unique_ptr<ServerProcess> srv;
  std::string token, id;
};

TEST_F(ServiceTest, HealthFollowsTheServerClock) {
  auto before = srv->server_now();
  srv->advance_clock(3600 * 1000);
  auto after = srv->server_now();
  // Real time also passes between the two readings, so the difference is 3600000 ms plus a little.
  // The upper bound leaves a minute for a slow machine and still catches an advance that was
  // applied twice.
  EXPECT_GE(after - before, 3600 * 1000);
  EXPECT_LT(after - before, 3600 * 1000 + 60000);
  auto clock = srv->admin("GET", "/clock");
  EXPECT_EQ(clock.body["offsetMs"], 3600 * 1000);
  // A negative step is refused, so this endpoint does not turn the clock back.
  EXPECT_EQ(srv->admin("POST", "/clock/advance", json{{"ms", -5}}.dump()).status, 400);
}

TEST_F(ServiceTest, AppVersionIsDrivenByServerSettings) {
  // Returns the body alone; a failed request shows up as a mismatch in the fields compared below.
  auto v = [&](const std::string& ver) { return srv->api("GET", "/v1/app/version?platform=windows&v=" + ver).body; };
  // These two versions bracket the default setting: 1.0.50 is current, while 1.0.49 is behind but
  // may go on running.
  EXPECT_EQ(v("1.0.50")["update"], false);
  EXPECT_EQ(v("1.0.49")["update"], true);
  EXPECT_EQ(v("1.0.49")["required"], false);
  ASSERT_EQ(srv->admin("PUT", "/app-version",
                       json{{"latest", "1.2.0"}, {"minimum", "1.1.0"}, {"notes", "Yeni özellikler"},
                            {"url", "https://orvane.test/indir"}, {"autoInstall", true}}.dump()).status, 204);
  // 1.0.50 is below the minimum 1.1.0, so the update becomes required. The whole object is
  // compared, which means an extra or missing field fails too. Below, 1.1.5 lies between minimum
  // and latest (update offered, not required) and 1.2.0 equals latest (no update).
  auto required = v("1.0.50");
  EXPECT_EQ(required, (json{{"update", true}, {"required", true}, {"latest", "1.2.0"}, {"notes", "Yeni özellikler"},
                            {"url", "https://orvane.test/indir"}, {"autoInstall", true}}));
  EXPECT_EQ(v("1.1.5")["required"], false);
  EXPECT_EQ(v("1.1.5")["update"], true);
  EXPECT_EQ(v("1.2.0")["update"], false);
  // An explicit "update" wins over the version comparison: the client already has the latest,
  // 1.0.50, and is still told to update.
  srv->admin("PUT", "/app-version", json{{"update", true}, {"required", false}, {"latest", "1.0.50"}}.dump());
  EXPECT_EQ(v("1.0.50")["update"], true);
  EXPECT_EQ(srv->admin("PUT", "/app-version", json{{"update", "yes"}}.dump()).status, 400);
}

TEST_F(ServiceTest, WebmailConfigAndDomainCheck) {
  auto cfg = srv->api("GET", "/v1/webmail/config").body;
  EXPECT_EQ(cfg["genel"]["ek_en_buyuk_mb"], 25);
  EXPECT_EQ(cfg["genel"]["kimlik_en_fazla"], 20);
  EXPECT_TRUE(cfg["genel"]["varsayilan_tasarim"].is_string());
  // Sends a single key of "genel"; the 25 read back below shows that the other keys keep their
  // values.
  srv->admin("PUT", "/webmail-config", json{{"genel", {{"varsayilan_tasarim", "cam"}}}}.dump());
  cfg = srv->api("GET", "/v1/webmail/config").body;
  EXPECT_EQ(cfg["genel"]["varsayilan_tasarim"], "cam");
  EXPECT_EQ(cfg["genel"]["ek_en_buyuk_mb"], 25);

  // Gives the domain a state that the check below has to hand back as its reason.
  srv->admin("PUT", "/domains", json{{"domain", "kayma.example"}, {"state", "mail_record"}}.dump());
  struct Case {
    const char* email;
    bool allowed;
    json reason;
  } cases[] = {{"Biri@Orvane.test", true, nullptr},
               {"x@baska.example", false, "elsewhere"},
               {"x@kayma.example", false, "mail_record"},
               {"x@yok.invalid", false, "no_dns"},
               {"x@localhost", false, "no_dns"}};
  // A refused domain is a normal answer: status 200 with allowed false and a reason. The first
  // case also shows that the domain is matched without regard to case, and that an allowed one has
  // a null reason.
  for (auto& c : cases) {
    auto r = srv->api("POST", "/v1/auth/check-domain", json{{"email", c.email}});
    EXPECT_EQ(r.status, 200) << c.email;
    EXPECT_EQ(r.body["allowed"], c.allowed) << c.email;
    EXPECT_EQ(r.body["reason"], c.reason) << c.email;
  }
  // Text without an @ is not an address at all, so it gets 400 instead of a reason.
  EXPECT_EQ(srv->api("POST", "/v1/auth/check-domain", json{{"email", "orvane.test"}}).status, 400);
}

TEST_F(ServiceTest, BadInputGetsAClearErrorAndChangesNothing) {
  // The plain HTTP client is used because some bodies below are not valid JSON and could not be
  // passed as a json value. The headers therefore have to be set by hand.
  auto c = srv->client();
  httplib::Headers h = {{"Authorization", "Bearer " + token}, {"Accept-Language", "en"}};
  struct Case {
    const char* name;
    std::string body;
    const char* code;
  } cases[] = {{"malformed JSON", "{\"displayName\": ", "bad_json"},
               {"not an object", "[1,2]", "bad_request"},
               {"wrong type", R"({"vipOnly": "yes"})", "bad_request"},
               {"too long", json{{"displayName", std::string(101, 'x')}}.dump(), "bad_request"},
               {"unknown field", R"({"colour": "red"})", "bad_request"},
               {"nothing to change", "{}", "bad_request"},
               {"invalid UTF-8", "{\"displayName\": \"\xff\xfe\"}", "bad_json"}};
  // Two codes are told apart: bad_json for bytes that do not parse (cut-off text, invalid UTF-8)
  // and bad_request for JSON that parses but breaks a rule, such as a wrong type, an unknown field
  // or an empty change.
  for (auto& cs : cases) {
    auto r = c->Patch(("/v1/accounts/" + id).c_str(), h, cs.body, "application/json");
    // The result is empty when no response arrived, and it must not be dereferenced then.
    ASSERT_TRUE(r) << cs.name;
    EXPECT_EQ(r->status, 400) << cs.name;
    // parse throws on anything but JSON, so this also checks the format of the error body.
    auto j = json::parse(r->body);
    EXPECT_EQ(j["code"], cs.code) << cs.name;
    EXPECT_FALSE(j["error"].get<std::string>().empty()) << cs.name;
  }
  auto list = srv->api("GET", "/v1/accounts", std::nullopt, token).body;
  // Both fields that the refused requests tried to set still have their first values.
  EXPECT_EQ(list[0]["displayName"], "Test deniz");
  EXPECT_EQ(list[0]["vipOnly"], false);
  // Unknown paths and methods get a JSON answer too.
  auto r = srv->api("GET", "/v1/no-such-thing", std::nullopt, token);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body["code"], "not_found");
}

TEST_F(ServiceTest, UserPrefsMergeAndValidate) {
  auto got = srv->api("GET", prefs(), std::nullopt, token);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body["welcomeSeen"], false);
  // The key has to be looked for first: operator[] on a non-const json adds a missing key as null,
  // so the is_null check alone would pass without it.
  EXPECT_TRUE(got.body["ui"].contains("language"));
  EXPECT_TRUE(got.body["ui"]["language"].is_null());
  EXPECT_EQ(got.body["dateTime"]["timeZone"], "Europe/Istanbul");

  auto put = srv->api("PUT", prefs(), json{{"ui", {{"language", "en"}, {"undoSeconds", 10}}}}, token);
  ASSERT_EQ(put.status, 200) << put.raw;
  // Leaves out language, which the first PUT set, to show that a partial "ui" does not replace the
  // stored one.
  put = srv->api("PUT", prefs(), json{{"ui", {{"threads", true}}}, {"welcomeSeen", true}}, token);
  EXPECT_EQ(put.body["ui"]["language"], "en");  // ui is merged key by key
  EXPECT_EQ(put.body["ui"]["threads"], true);
  EXPECT_EQ(put.body["welcomeSeen"], true);
  put = srv->api("PUT", prefs(), json{{"dateTime", {{"timeZone", "Europe/Berlin"}, {"weekStart", 0}}}}, token);
  EXPECT_EQ(put.body["dateTime"]["timeZone"], "Europe/Berlin");
  // dateFormat was not sent, so dateTime is merged by key as well.
  EXPECT_EQ(put.body["dateTime"]["dateFormat"], "d MMM yyyy");
  json labels = json::array({{{"id", "ab12cd34"}, {"name", "İş"}, {"color", "blue"}}});
  EXPECT_EQ(srv->api("PUT", prefs(), json{{"labels", labels}}, token).body["labels"], labels);

  struct Case {
    const char* name;
    json body;
  } bad[] = {{"ui not an object", json{{"ui", 5}}},
             {"bad week start", json{{"dateTime", {{"weekStart", 3}}}}},
             {"unknown date format", json{{"dateTime", {{"dateFormat", "yy"}}}}},
             {"welcomeSeen not bool", json{{"welcomeSeen", "evet"}}},
             {"label id form", json{{"labels", json::array({{{"id", "X"}, {"name", "a"}}})}}},
             {"too many labels", json{{"labels", json(std::vector<json>(31, {{"id", "ab12cd34"}, {"name", "a"}}))}}},
             {"unknown key", json{{"theme", "dark"}}}};
  // Taken after the good changes; comparing it with a reading after the loop shows that no refused
  // PUT was partly applied.
  auto before = srv->api("GET", prefs(), std::nullopt, token).body;
  for (auto& c : bad) {
    auto r = srv->api("PUT", prefs(), c.body, token);
    EXPECT_EQ(r.status, 400) << c.name;
  }
  EXPECT_EQ(srv->api("GET", prefs(), std::nullopt, token).body, before);
}

TEST_F(ServiceTest, StorageCountsDeliveredMail) {
  auto empty = srv->api("GET", "/v1/accounts/" + id + "/storage?light=1", std::nullopt, token).body;
  EXPECT_EQ(empty["usedBytes"], 0);
  // light=1 leaves the folder list out of the answer.
  EXPECT_FALSE(empty.contains("folders"));
  srv->deliver("deniz@orvane.test", ovt::read_fixture("nested-mixed.eml"));
  auto full = srv->api("GET", "/v1/accounts/" + id + "/storage", std::nullopt, token).body;
  EXPECT_GT(full["usedBytes"].get<int64_t>(), 1000);
  EXPECT_EQ(full["folders"][0]["path"], "INBOX");
}

TEST_F(ServiceTest, AdminInterfaceIsForLocalProgramsOnly) {
  // A web page's request carries an Origin; a rebinding page brings a foreign Host.
  EXPECT_EQ(srv->admin("GET", "/clock", "", "", {{"Origin", "http://evil.example"}}).status, 403);
  // The path is the same as in the 200 case below, so it is the header alone that decides.
  EXPECT_EQ(srv->admin("GET", "/clock", "", "", {{"Host", "evil.example"}}).status, 403);
  EXPECT_EQ(srv->admin("GET", "/v1/health").status, 403);
  EXPECT_EQ(srv->admin("GET", "/clock").status, 200);
  // The API port does not answer admin paths.
  EXPECT_EQ(srv->api("GET", "/clock").status, 404);
}

TEST_F(ServiceTest, AdminDeliveryRejectsBadInput) {
  // Anything a mail server would take is taken; only data with nothing in it is refused.
  EXPECT_EQ(srv->admin("POST", "/deliver?to=deniz@orvane.test", " \r\n\r\n", "message/rfc822").status, 400);
  EXPECT_EQ(srv->admin("POST", "/deliver?to=kimse@orvane.test", ovt::read_fixture("alternative.eml"), "message/rfc822").status, 404);
  EXPECT_EQ(srv->admin("POST", "/deliver", ovt::read_fixture("alternative.eml"), "message/rfc822").status, 400);
  auto st = srv->api("GET", "/v1/accounts/" + id + "/storage?light=1", std::nullopt, token).body;
  EXPECT_EQ(st["usedBytes"], 0);
  auto d = srv->deliver("deniz@orvane.test", ovt::read_fixture("alternative.eml"));
  EXPECT_EQ(d["uid"], 1);
  EXPECT_EQ(d["folder"], "INBOX");
}

TEST_F(ServiceTest, OutsideMailIsListedNotSent) {
  srv->create_account("ekin@orvane.test", "Ekin-Parola-1");
  auto r = srv->admin("POST", "/submit?from=deniz@orvane.test&to=ekin@orvane.test&to=biri@baska.example",
                      ovt::read_fixture("encoded-words.eml"), "message/rfc822");
  ASSERT_EQ(r.status, 200) << r.raw;
  // Results come in the order of the "to" parameters: the local account first, the outside address
  // second.
  EXPECT_EQ(r.body["results"][0]["status"], "internal");
  EXPECT_EQ(r.body["results"][1]["status"], "outbound");
  auto out = srv->admin("GET", "/outbound").body;
  // Only the outside recipient makes an entry; the copy for ekin is absent from both the list and
  // its "to" field.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["to"], json::array({"biri@baska.example"}));
  EXPECT_EQ(out[0]["from"], "deniz@orvane.test");
  EXPECT_EQ(out[0]["subject"], "Şubat raporu ve bütçe önerisi");
  auto raw = srv->admin("GET", "/outbound/" + std::to_string(out[0]["id"].get<int>()) + "/raw");
  // The list shows a readable subject, but the stored message must match the submitted file byte
  // for byte.
  EXPECT_EQ(raw.raw, ovt::read_fixture("encoded-words.eml"));
}

// Reads the highest schema version straight from the database file, without the server. If the
// file cannot be opened or the table is missing, the statement stays null, the step fails and the
// result is -1. An empty table gives a NULL maximum, which reads as 0. A caller that expects more
// than 0 therefore catches both.
static int schema_version(const std::string& db_path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT MAX(version) FROM schema_version", -1, &s, nullptr);
  int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  // The statement goes first, since sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return v;
}

TEST(DataFolder, FirstStartCreatesEverythingAndARestartKeepsIt) {
  std::string dir = (fs::temp_directory_path() / ("orvane-df-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  std::string ca;
  {
    ServerProcess s({}, {}, dir);
    for (auto* f : {"orvane.db", "tls/ca.pem", "tls/server.pem", "tls/server.key", "admin.addr"})
      EXPECT_TRUE(fs::exists(fs::path(dir) / f)) << f;
    EXPECT_EQ(fs::status(fs::path(dir) / "tls/server.key").permissions() & fs::perms::others_read, fs::perms::none);
    s.create_account("deniz@orvane.test", "Deniz-Parola-1");
    s.deliver("deniz@orvane.test", ovt::read_fixture("alternative.eml"));
    std::ifstream in(fs::path(dir) / "tls/ca.pem");
    ca.assign(std::istreambuf_iterator<char>(in), {});
    // An orderly stop: exit code 0, the WAL written back, the address file gone.
    EXPECT_EQ(s.stop(), 0);
    auto wal = fs::path(dir) / "orvane.db-wal";
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "admin.addr"));
  }
  EXPECT_GT(schema_version(dir + "/orvane.db"), 0);
  {
    // Delivery without a running server writes into the store itself.
    std::string cmd = std::string(ORVANE_SERVER_BIN) + " deliver --data " + dir +
                      " --to deniz@orvane.test < " + ORVANE_FIXTURES + "/inline-images.eml > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string bad = std::string(ORVANE_SERVER_BIN) + " deliver --data " + dir +
                      " --to deniz@orvane.test < /dev/null 2> /dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
  }
  {
    ServerProcess s({}, {}, dir);
    std::ifstream in(fs::path(dir) / "tls/ca.pem");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ca);  // the same CA
    auto si = s.sign_in("deniz@orvane.test", "Deniz-Parola-1");
    auto st = s.api("GET", "/v1/accounts/" + si["account"]["id"].get<std::string>() + "/storage", std::nullopt,
                    si["token"]);
    EXPECT_GT(st.body["usedBytes"].get<int64_t>(), 0);
    // Both messages are there: the one from before the restart and the offline delivery.
    auto d = s.deliver("deniz@orvane.test", ovt::read_fixture("alternative.eml"));
    EXPECT_EQ(d["uid"], 3);
  }
  fs::remove_all(dir);
}

TEST(CommandLine, RefusesAddressesOutsideLoopback) {
  std::string cmd = std::string(ORVANE_SERVER_BIN) + " --data /tmp/orvane-never --listen 0.0.0.0:0 2> /dev/null";
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(rc), 2);
  // The address is refused before the data folder is created.
  EXPECT_FALSE(fs::exists("/tmp/orvane-never"));
}

// Joins the main columns of every message into one string, so that two stores can be compared with
// ==. The inner ORDER BY fixes the sequence by account, folder and uid. In SQL, || with a NULL
// gives NULL and group_concat skips it, so a nullable column added here could drop whole rows from
// the digest.
static std::string mailbox_digest(const std::string& db_path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT group_concat(x, '|') FROM (SELECT a.email || f.path || m.uid || m.subject || m.date_ms || "
                     "m.size || m.seen || m.thread_id AS x FROM messages m JOIN folders f ON f.id = m.folder_id "
                     "JOIN accounts a ON a.id = m.account_id ORDER BY a.email, f.path, m.uid)",
                     -1, &s, nullptr);
  // Without messages group_concat still returns a row, but a NULL one, and a std::string must not
  // be built from a null pointer. The text is copied into out before the finalize below ends the
  // pointer's life.
  std::string out = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)
                        ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                        : "";
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

TEST(Demo, SeedingIsDeterministic) {
  std::string digests[2];
  for (auto& d : digests) {
    // The fixed anchor date gives both runs the same starting point, whatever day the test runs
    // on.
    ServerProcess s({"--demo"}, {"ORVANE_DEMO_ANCHOR=2026-03-15"});
    std::string dir = s.data_dir();
    // Stopped before the digest is read, so the server has finished writing to the file.
    EXPECT_EQ(s.stop(), 0);
    d = mailbox_digest(dir + "/orvane.db");
  }
  // Two empty digests would be equal as well; the size check rules that out.
  EXPECT_GT(digests[0].size(), 1000u);
  EXPECT_EQ(digests[0], digests[1]);
}

TEST(Demo, SeedsRealisticMailboxesOnce) {
  ServerProcess s({"--demo"}, {"ORVANE_DEMO_ANCHOR=2026-03-15"});
  EXPECT_NE(s.stdout_text().find("KAANDEMOORVANEGIZLIANAHTAR234567"), std::string::npos);
  auto deniz = s.sign_in("deniz@orvane.test", "Deniz-Demo-2026");
  auto st = s.api("GET", "/v1/accounts/" + deniz["account"]["id"].get<std::string>() + "/storage", std::nullopt,
                  deniz["token"]).body;
  EXPECT_GT(st["usedBytes"].get<int64_t>(), 100000);
  std::vector<std::string> folders;
  for (auto& f : st["folders"]) folders.push_back(f["path"]);
  EXPECT_NE(std::find(folders.begin(), folders.end(), "Faturalar"), folders.end());
  // Signing in to this account takes two steps. The password alone brings totpRequired and a
  // ticket; the second request sends that ticket with a code, without the password, and gets 201.
  auto kaan = s.api("POST", "/v1/accounts", json{{"email", "kaan@orvane.test"}, {"password", "Kaan-Demo-2026"}});
  EXPECT_EQ(kaan.body.value("totpRequired", false), true);
  auto code = s.api("POST", "/v1/accounts", json{{"ticket", kaan.body["ticket"]}, {"totp", "4821-730196"}});
  EXPECT_EQ(code.status, 201);
}

}  // namespace
