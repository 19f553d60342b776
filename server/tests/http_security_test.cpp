// Account security over real TLS: setting up two-step verification with a code computed from
// the secret the service shows, turning it off, backup codes; the devices of an account and
// ending them; the password change; the domain's access lock and its enforcement.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "harness.h"
#include "security/domain_lock.h"
#include "storage/db.h"
#include "storage/settings.h"
#include "util/errors.h"
#include "util/totp.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

std::string unspaced(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

class SecurityTest : public ovt::TwoAccountsTest {
 protected:
  std::string code(const std::string& secret, int64_t shift_ms = 0) {
    return ov::totp(*ov::base32_decode(unspaced(secret)), srv->server_now() + shift_ms);
  }
  // A second device of Deniz's.
  std::string second_device() { return srv->sign_in("deniz@orvane.test", "Deniz-Parola-1")["token"]; }
  ovt::Reply as(const std::string& tok, const std::string& method, const std::string& path,
                const std::optional<json>& body = std::nullopt) {
    return srv->api(method, "/v1/accounts/" + id + path, body, tok, "en");
  }
  std::string enable_two_step(bool sign_out_others, json* codes = nullptr, json* answer = nullptr) {
    auto setup = call("POST", "/2fa/setup", json{{"password", "Deniz-Parola-1"}});
    EXPECT_EQ(setup.status, 200) << setup.raw;
    std::string secret = setup.body["secret"];
    auto on = call("POST", "/2fa/enable", json{{"code", code(secret)}, {"signOutOthers", sign_out_others}});
    EXPECT_EQ(on.status, 200) << on.raw;
    if (codes) *codes = on.body["backupCodes"];
    if (answer) *answer = on.body;
    return secret;
  }
};

TEST_F(SecurityTest, SetUpShowsAQrCodeAndASecretWhoseCodeTurnsItOnAndSignInNeedsIt) {
  auto st = call("GET", "/2fa").body;
  EXPECT_EQ(st["enabled"], false);
  EXPECT_EQ(st["setupAllowed"], true);

  // A wrong password starts nothing; the right one gives a secret and its QR code.
  EXPECT_EQ(call("POST", "/2fa/setup", json{{"password", "yanlis"}}).status, 403);
  auto setup = call("POST", "/2fa/setup", json{{"password", "Deniz-Parola-1"}});
  ASSERT_EQ(setup.status, 200) << setup.raw;
  std::string svg = setup.body["qrSvg"];
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("<path"), std::string::npos);
  std::string secret = setup.body["secret"];
  EXPECT_EQ(unspaced(secret).size(), 32u);

  // Not on until a right code comes; a wrong one is refused with the service's text.
  auto wrong = call("POST", "/2fa/enable", json{{"code", "000000"}, {"signOutOthers", false}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_FALSE(wrong.body["error"].get<std::string>().empty());
  EXPECT_EQ(call("GET", "/2fa").body["enabled"], false);

  auto on = call("POST", "/2fa/enable", json{{"code", code(secret)}, {"signOutOthers", false}});
  ASSERT_EQ(on.status, 200) << on.raw;
  EXPECT_EQ(on.body["backupCodes"].size(), 10u);
  EXPECT_EQ(on.body["revoked"], 0);
  st = call("GET", "/2fa").body;
  EXPECT_EQ(st["enabled"], true);
  EXPECT_EQ(st["backupLeft"], 10);
  EXPECT_TRUE(st["enabledAt"].is_number());

  // A new sign-in now stops at the code step, and a backup code works once.
  auto r = srv->api("POST", "/v1/accounts",
                    json{{"email", "deniz@orvane.test"}, {"password", "Deniz-Parola-1"}, {"platform", "windows"}, {"supportsTotp", true}});
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body.value("totpRequired", false), true);
  std::string backup = on.body["backupCodes"][0];
  auto ok = srv->api("POST", "/v1/accounts", json{{"ticket", r.body["ticket"]}, {"totp", backup}});
  EXPECT_EQ(ok.status, 201) << ok.raw;
  auto again = srv->api("POST", "/v1/accounts",
                        json{{"email", "deniz@orvane.test"}, {"password", "Deniz-Parola-1"}, {"platform", "windows"}});
  EXPECT_EQ(srv->api("POST", "/v1/accounts", json{{"ticket", again.body["ticket"]}, {"totp", backup}}).status, 401);
  EXPECT_EQ(call("GET", "/2fa").body["backupLeft"], 9);

  // The secret is never stored in clear.
  for (const char* file : {"/orvane.db", "/orvane.db-wal"}) {
    std::ifstream db(srv->data_dir() + file, std::ios::binary);
    std::stringstream all;
    all << db.rdbuf();
    EXPECT_EQ(all.str().find(unspaced(secret)), std::string::npos) << file;
  }
}

TEST_F(SecurityTest, EnablingCanSignOutTheOtherDevices) {
  std::string other = second_device();
  json answer;
  enable_two_step(true, nullptr, &answer);
  EXPECT_EQ(answer["revoked"], 1);
  EXPECT_EQ(as(other, "GET", "/folders").status, 401);
  EXPECT_EQ(call("GET", "/folders").status, 200);
}

TEST_F(SecurityTest, DisableNeedsPasswordAndCodeNewCodesReplaceTheOld) {
  json codes;
  std::string secret = enable_two_step(false, &codes);
  // New codes need a valid code; the old codes stop working.
  EXPECT_EQ(call("POST", "/2fa/backup-codes", json{{"code", "123"}}).status, 400);
  auto fresh = call("POST", "/2fa/backup-codes", json{{"code", codes[1]}});
  ASSERT_EQ(fresh.status, 200) << fresh.raw;
  EXPECT_EQ(call("POST", "/2fa/disable", json{{"password", "Deniz-Parola-1"}, {"code", codes[2]}}).status, 400);
  EXPECT_EQ(call("POST", "/2fa/disable", json{{"password", "yanlis"}, {"code", fresh.body["backupCodes"][0]}}).status, 403);
  EXPECT_EQ(call("GET", "/2fa").body["enabled"], true);
  auto off = call("POST", "/2fa/disable", json{{"password", "Deniz-Parola-1"}, {"code", fresh.body["backupCodes"][0]}});
  EXPECT_EQ(off.status, 204) << off.raw;
  auto st = call("GET", "/2fa").body;
  EXPECT_EQ(st["enabled"], false);
  EXPECT_EQ(st["backupLeft"], 0);
  // Signing in needs the password only again.
  EXPECT_NO_THROW(srv->sign_in("deniz@orvane.test", "Deniz-Parola-1"));
}

TEST_F(SecurityTest, AnAdministratorsPauseLetsThePasswordAloneSignInAndKeepsTheSetting) {
  enable_two_step(false);
  auto pause = [&](bool on) {
    return srv->admin("POST", "/accounts/two-step-pause", json{{"email", "deniz@orvane.test"}, {"paused", on}}.dump()).status;
  };
  ASSERT_EQ(pause(true), 204);
  auto st = call("GET", "/2fa").body;
  EXPECT_EQ(st["enabled"], true);
  EXPECT_EQ(st["paused"], true);
  EXPECT_NO_THROW(srv->sign_in("deniz@orvane.test", "Deniz-Parola-1"));
  ASSERT_EQ(pause(false), 204);
  auto r = srv->api("POST", "/v1/accounts", json{{"email", "deniz@orvane.test"}, {"password", "Deniz-Parola-1"}});
  EXPECT_EQ(r.body.value("totpRequired", false), true) << r.raw;
}

TEST_F(SecurityTest, SessionsAreListedAndEndedOneOrAllOthers) {
  std::string a = second_device(), b = second_device();
  auto list = call("GET", "/sessions").body["sessions"];
  ASSERT_EQ(list.size(), 3u);
  int current = 0;
  std::string a_id;
  for (auto& s : list) {
    current += s["current"].get<bool>();
    EXPECT_EQ(s["platform"], "windows");
  }
  EXPECT_EQ(current, 1);
  json seen_by_a = as(a, "GET", "/sessions").body["sessions"];
  for (auto& s : seen_by_a)
    if (s["current"].get<bool>()) a_id = s["id"];

  // The caller's own session is not ended here; an unknown one is not found.
  for (auto& s : list)
    if (s["current"].get<bool>()) EXPECT_EQ(call("DELETE", "/sessions/" + s["id"].get<std::string>()).status, 400);
  EXPECT_EQ(call("DELETE", "/sessions/snotthere").status, 404);
  // Ekin cannot end Deniz's sessions.
  EXPECT_EQ(srv->api("DELETE", "/v1/accounts/" + ekin_id + "/sessions/" + a_id, std::nullopt, ekin_token).status, 404);

  // Sends each device scheduled: an ended session's wait for approval, this device's do not.
  auto later = [&](const std::string& tok, const std::string& subject) {
    return as(tok, "POST", "/scheduled",
              json{{"to", {"ekin@orvane.test"}}, {"subject", subject}, {"text", "x"}, {"sendAt", srv->server_now() + 3600000}}).status;
  };
  ASSERT_EQ(later(a, "A cihazından"), 201);
  ASSERT_EQ(later(b, "B cihazından"), 201);
  ASSERT_EQ(later(token, "Buradan"), 201);
  auto held = [&] {
    std::map<std::string, bool> out;
    for (auto& item : call("GET", "/scheduled").body) out[item["subject"]] = item["held"];
    return out;
  };

  auto del = call("DELETE", "/sessions/" + a_id);
  EXPECT_EQ(del.status, 204) << del.raw;
  EXPECT_EQ(as(a, "GET", "/folders").status, 401);
  EXPECT_EQ(as(b, "GET", "/folders").status, 200);
  EXPECT_EQ(held(), (std::map<std::string, bool>{{"A cihazından", true}, {"B cihazından", false}, {"Buradan", false}}));
  auto r = call("POST", "/sessions/revoke-others");
  EXPECT_EQ(r.body["revoked"], 1);
  EXPECT_EQ(as(b, "GET", "/folders").status, 401);
  EXPECT_EQ(call("GET", "/sessions").body["sessions"].size(), 1u);
  EXPECT_EQ(held(), (std::map<std::string, bool>{{"A cihazından", true}, {"B cihazından", true}, {"Buradan", false}}));
}

TEST_F(SecurityTest, PasswordChangeChecksTheOldOneSignsOutOtherDevicesAndHoldsTheirScheduledSends) {
  std::string other = second_device();
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"current", "yanlis-parola"}, {"next", "Yeni-Parola-12"}}, 403},
      {{{"current", "Deniz-Parola-1"}, {"next", "kisa-9krk"}}, 400},   // 10 characters is the least
      {{{"current", "Deniz-Parola-1"}, {"next", "Deniz-Parola-1"}}, 400},
      {{{"current", "Deniz-Parola-1"}}, 400},
  };
  for (auto& c : cases) {
    auto r = call("POST", "/password", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << " " << r.raw;
    EXPECT_FALSE(r.body["error"].get<std::string>().empty());
  }
  EXPECT_EQ(as(other, "GET", "/folders").status, 200);
  // A send the other device scheduled, and one of this device's.
  auto later = [&](const std::string& tok, const std::string& subject) {
    return as(tok, "POST", "/scheduled",
              json{{"to", {"ekin@orvane.test"}}, {"subject", subject}, {"text", "x"}, {"sendAt", srv->server_now() + 3600000}}).status;
  };
  ASSERT_EQ(later(other, "Telefondan"), 201);
  ASSERT_EQ(later(token, "Buradan"), 201);

  EXPECT_EQ(call("POST", "/password", json{{"current", "Deniz-Parola-1"}, {"next", "Yeni-Parola-12"}}).status, 204);
  // What another device queued waits for approval; this device's own goes as planned.
  json queued = call("GET", "/scheduled").body;
  ASSERT_EQ(queued.size(), 2u) << queued.dump();
  for (auto& item : queued) EXPECT_EQ(item["held"], item["subject"] == "Telefondan") << item.dump();
  EXPECT_EQ(as(other, "GET", "/folders").status, 401);
  EXPECT_EQ(call("GET", "/folders").status, 200);
  EXPECT_THROW(srv->sign_in("deniz@orvane.test", "Deniz-Parola-1"), std::runtime_error);
  EXPECT_NO_THROW(srv->sign_in("deniz@orvane.test", "Yeni-Parola-12"));
}

TEST(DomainLockRules, NetworksAndExemptAddresses) {
  struct Case {
    std::string net, ip;
    bool in;
  } nets[] = {
      {"10.1.0.0/16", "10.1.200.3", true}, {"10.1.0.0/16", "10.2.0.1", false}, {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},     {"127.0.0.1", "::ffff:127.0.0.1", true}, {"10.0.0.0/24", "::1", false},
  };
  for (auto& c : nets) EXPECT_EQ(ov::network_contains(c.net, c.ip), c.in) << c.net << " " << c.ip;

  auto parse = [](json body) { return ov::parse_lock_rules(body, "orvane.test"); };
  EXPECT_THROW(parse(json{{"enabled", true}, {"ips", {"10.0.0.0/8"}}}), ov::ApiError);  // wider than /16
  EXPECT_EQ(parse(json{{"enabled", true}, {"ips", {"10.1.2.3/32"}}}).ips, std::vector<std::string>{"10.1.2.3"});
  EXPECT_THROW(parse(json{{"enabled", true}, {"ips", json::array()}}), ov::ApiError);
  EXPECT_THROW(parse(json{{"enabled", false}, {"ips", {"300.1.1.1"}}}), ov::ApiError);
  EXPECT_EQ(parse(json{{"enabled", false}, {"exempt", {"Kaan"}}}).exempt, std::vector<std::string>{"kaan@orvane.test"});
  EXPECT_THROW(parse(json{{"enabled", false}, {"exempt", {"biri@baska.test"}}}), ov::ApiError);
}

TEST(DomainLockRules, CountriesComeFromTheGeoDataUnlessTheTableNamesTheAddress) {
  auto file = std::filesystem::temp_directory_path() / ("orvane-geo-" + std::to_string(::getpid()) + ".db");
  ov::Db db(file.string());
  ov::migrate(db);
  db.write([](ov::Conn& c) {
    // Loopback has no country in the data; a public address of a known network has one.
    EXPECT_EQ(ov::country_of(c, "127.0.0.1"), "");
    std::string cc = ov::country_of(c, "8.8.8.8");
    EXPECT_EQ(cc.size(), 2u) << cc;
    ov::setting_put(c, "geo_countries", json{{"127.0.0.1", "TR"}});
    EXPECT_EQ(ov::country_of(c, "::ffff:127.0.0.1"), "TR");
    EXPECT_TRUE(ov::geo_available(c));
  });
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
  ov::LockRules r;
  r.enabled = true;
  r.mode = "country";
  r.countries = {"TR"};
  EXPECT_TRUE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", "TR"));
  EXPECT_FALSE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", "DE"));
  EXPECT_FALSE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", ""));
  r.country_mode = "deny";
  EXPECT_TRUE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", "DE"));
  EXPECT_FALSE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", "TR"));
  EXPECT_FALSE(ov::lock_allows(r, "a@orvane.test", "1.2.3.4", ""));  // unknown is never let through a deny list
}

class DomainLockTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    ASSERT_EQ(srv->admin("PUT", "/domain-admins", json{{"domain", "orvane.test"}, {"admin", "deniz@orvane.test"}}.dump()).status, 204);
  }
  json lock(json rules) {
    rules["password"] = "Deniz-Parola-1";
    auto r = call("PUT", "/domain-lock", rules);
    return json{{"status", r.status}, {"body", r.body}};
  }
};

TEST_F(DomainLockTest, OnlyTheAdministratorSeesAndSetsIt) {
  auto mine = call("GET", "/domain-lock").body;
  EXPECT_EQ(mine["isAdmin"], true);
  EXPECT_EQ(mine["enabled"], false);
  EXPECT_EQ(mine["currentIp"], "127.0.0.1");
  auto theirs = as_ekin("GET", "/domain-lock").body;
  EXPECT_EQ(theirs["isAdmin"], false);
  EXPECT_FALSE(theirs.contains("ips"));
  EXPECT_EQ(as_ekin("PUT", "/domain-lock", json{{"enabled", false}, {"password", "Ekin-Parola-1"}}).status, 403);
  EXPECT_EQ(as_ekin("POST", "/domain-lock/preview", json{{"enabled", false}}).status, 403);
}

TEST_F(DomainLockTest, SelfLockIsRefusedAndOtherAddressesGetIpRestricted) {
  // A lock that leaves out the administrator's own address is refused.
  auto self = lock(json{{"enabled", true}, {"mode", "ip"}, {"ips", {"10.9.0.0/16"}}});
  EXPECT_EQ(self["status"], 409);
  EXPECT_EQ(self["body"]["code"], "self_lock");
  EXPECT_EQ(call("PUT", "/domain-lock", json{{"enabled", false}, {"password", "yanlis"}}).status, 403);

  // Preview: Ekin's session from loopback would be cut, the administrator is exempt.
  json rules = {{"enabled", true}, {"mode", "ip"}, {"ips", {"10.9.0.0/16"}}, {"exempt", {"deniz"}}};
  auto p = call("POST", "/domain-lock/preview", rules).body;
  EXPECT_EQ(p["sessions"], 1);
  EXPECT_EQ(p["addresses"], 1);

  auto saved = lock(rules);
  ASSERT_EQ(saved["status"], 200) << saved.dump();
  EXPECT_EQ(saved["body"]["enabled"], true);
  EXPECT_EQ(saved["body"]["history"].size(), 1u);
  EXPECT_EQ(saved["body"]["exempt"], json({"deniz@orvane.test"}));

  // Ekin, not exempt and outside the network, is refused on every request and at sign-in.
  auto refused = as_ekin("GET", "/folders");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body["code"], "ip_restricted");
  auto signin = srv->api("POST", "/v1/accounts", json{{"email", "ekin@orvane.test"}, {"password", "Ekin-Parola-1"}});
  EXPECT_EQ(signin.body["code"], "ip_restricted");
  EXPECT_EQ(call("GET", "/folders").status, 200);

  // Allowing loopback lets Ekin in again.
  rules["ips"] = {"127.0.0.0/16"};
  rules["exempt"] = json::array();
  ASSERT_EQ(lock(rules)["status"], 200);
  EXPECT_EQ(as_ekin("GET", "/folders").status, 200);
}

}  // namespace
