// Sign-in, device sessions and account access over real HTTPS.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "harness.h"
#include "util/totp.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// Builds the first-step body for POST /v1/accounts. The device fields are fixed, so callers vary
// just the address and password; tests that present a trust token add it to the returned object.
json password_body(const std::string& email, const std::string& password) {
  return {{"email", email}, {"password", password}, {"platform", "windows"},
          {"deviceName", "Windows · Orvane Masaüstü"}, {"supportsTotp", true}};
}

// Computes the code for the server's clock rather than the test machine's, so it still matches
// after advance_clock() has moved the server ahead. The decoded secret is dereferenced straight
// away, so secret_b32 must be valid Base32.
std::string code_for(ServerProcess& s, const std::string& secret_b32, int64_t shift_ms = 0) {
  return ov::totp(*ov::base32_decode(secret_b32), s.server_now() + shift_ms);
}

// gtest builds a new fixture object for each test, so each one gets its own server. Clock jumps,
// spent codes and failed attempts in one test therefore cannot disturb another. Deniz signs in
// with a password alone; Kaan has two-step sign-in.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv = std::make_unique<ServerProcess>();
    srv->create_account("deniz@orvane.test", "Deniz-Parola-1");
    // The record is kept because the tests take Kaan's TOTP secret and backup codes from it.
    two = srv->create_account("kaan@orvane.test", "Kaan-Parola-1", true);
  }
  // Runs Kaan's password step and returns the reply whose "ticket" goes to code_step(). Tests call
  // it again whenever they need a ticket that no earlier attempt has touched. The checks are
  // EXPECT_ and not ASSERT_ because gtest's fatal assertions need a function returning void.
  json challenge() {
    auto r = srv->api("POST", "/v1/accounts", password_body("kaan@orvane.test", "Kaan-Parola-1"));
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body.value("totpRequired", false), true) << r.raw;
    // The password alone must not open a session while the code is outstanding.
    EXPECT_FALSE(r.body.contains("token"));
    return r.body;
  }
  // The second step posts to the same path as the first, with the ticket in place of the address
  // and password. A backup code travels in "totp" too. With trust set, a successful reply is
  // expected to carry a trustToken for later sign-ins.
  ovt::Reply code_step(const std::string& ticket, const std::string& code, bool trust = false) {
    return srv->api("POST", "/v1/accounts",
                    json{{"ticket", ticket}, {"totp", code}, {"trust", trust}, {"platform", "windows"},
                         {"deviceName", "Windows · Orvane Masaüstü"}, {"supportsTotp", true}});
  }
  std::unique_ptr<ServerProcess> srv;
  json two;
};

TEST_F(AuthTest, PasswordStepTable) {
  struct Case {
    const char* name;
    json body;
    int status;
    const char* code;
  } cases[] = {
      {"right", password_body(" Deniz@Orvane.test ", "Deniz-Parola-1"), 201, nullptr},
      {"wrong password", password_body("deniz@orvane.test", "yanlis-parola"), 401, "auth_failed"},
      {"unknown address", password_body("kimse@orvane.test", "Deniz-Parola-1"), 401, "auth_failed"},
      {"domain not hosted", password_body("deniz@baska.example", "Deniz-Parola-1"), 403, "not_hosted"},
      {"not an address", password_body("deniz", "x"), 400, "bad_request"},
      {"password missing", json{{"email", "deniz@orvane.test"}}, 400, "bad_request"},
      {"password not text", json{{"email", "deniz@orvane.test"}, {"password", 12345}}, 400, "bad_request"},
      {"email too long", password_body(std::string(300, 'a') + "@orvane.test", "x"), 400, "bad_request"},
  };
  for (auto& c : cases) {
    auto r = srv->api("POST", "/v1/accounts", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw;
    if (c.code) {
      EXPECT_EQ(r.body.value("code", ""), c.code) << c.name;
      EXPECT_FALSE(r.body.value("error", "").empty()) << c.name;
    } else {
      // The exact token length is left open; only a minimum of 40 characters is required.
      EXPECT_GE(r.body.value("token", "").size(), 40u) << c.name;
      EXPECT_EQ(r.body["account"]["email"], "deniz@orvane.test");
      for (auto* k : {"id", "email", "displayName", "needsReauth", "vipOnly"})
        EXPECT_TRUE(r.body["account"].contains(k)) << k;
    }
  }
}

// The steps build on each other: one ticket sees a wrong code, the right code and a replay, and
// the trust token earned on the way is used at the end, after the backup codes.
TEST_F(AuthTest, TwoStepWithTotpBackupCodesAndTrust) {
  std::string secret = two["totpSecret"];
  // A wrong code keeps the ticket; the right one then signs in.
  auto t1 = challenge()["ticket"].get<std::string>();
  auto bad = code_step(t1, "000000");
  EXPECT_EQ(bad.status, 401);
  EXPECT_EQ(bad.body["code"], "auth_failed");
  // Held in a variable because the same code is replayed below, first with the spent ticket and
  // then with a new one.
  std::string code = code_for(*srv, secret);
  auto ok = code_step(t1, code, true);
  ASSERT_EQ(ok.status, 201) << ok.raw;
  std::string trust = ok.body["trustToken"];
  EXPECT_GE(trust.size(), 40u);
  EXPECT_LE(trust.size(), 60u);
  // find_first_not_of() gives npos only when each character is in the set, which is the URL-safe
  // Base64 alphabet without padding.
  EXPECT_EQ(trust.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // The ticket is spent, and the same code cannot be used twice.
  EXPECT_EQ(code_step(t1, code).body["code"], "totp_ticket_expired");
  // A fresh ticket leaves the used code as the only reason for refusal, hence auth_failed here and
  // totp_ticket_expired in the line before.
  EXPECT_EQ(code_step(challenge()["ticket"], code).body["code"], "auth_failed");

  // A backup code works once, in either written form.
  std::string backup = two["backupCodes"][0];
  auto b1 = code_step(challenge()["ticket"], backup);
  EXPECT_EQ(b1.status, 201) << b1.raw;
  // code_step() leaves trust false by default, so no trust token may be handed out.
  EXPECT_FALSE(b1.body.contains("trustToken"));
  // Drops the character at index 4, so a code written 1234-5678 would become 12345678. It is the
  // code just spent, and changing its written form must not make it usable again.
  std::string digits = backup.substr(0, 4) + backup.substr(5);
  EXPECT_EQ(code_step(challenge()["ticket"], digits).body["code"], "auth_failed");
  // The refusal above could also mean that the short form is not understood. An unused code with
  // its separator erased has to succeed to rule that out.
  EXPECT_EQ(code_step(challenge()["ticket"], two["backupCodes"][1].get<std::string>().erase(4, 1)).status, 201);

  // The trust token skips the code for this address only.
  auto body = password_body("kaan@orvane.test", "Kaan-Parola-1");
  // The trust token goes with the password step, which then answers 201 directly instead of
  // handing out a ticket.
  body["trustToken"] = trust;
  auto skipped = srv->api("POST", "/v1/accounts", body);
  EXPECT_EQ(skipped.status, 201) << skipped.raw;
  // Changes the last character only, choosing B when it is already A, so the result is sure to
  // differ while keeping its length and alphabet. A bad trust token is not an error: sign-in falls
  // back to asking for the code.
  body["trustToken"] = trust.substr(0, trust.size() - 1) + (trust.back() == 'A' ? "B" : "A");
  EXPECT_EQ(srv->api("POST", "/v1/accounts", body).body.value("totpRequired", false), true);
  // ...and only for 30 days.
  body["trustToken"] = trust;
  // The LL suffix makes the whole product 64-bit: 31 days are 2,678,400,000 ms, more than a 32-bit
  // int can hold.
  srv->advance_clock(31LL * 24 * 3600 * 1000);
  EXPECT_EQ(srv->api("POST", "/v1/accounts", body).body.value("totpRequired", false), true);
}

// Covers the two ways a ticket dies, age and wrong guesses, and expects the same code for both and
// for a ticket that was never issued.
TEST_F(AuthTest, TicketsExpireAndWearOut) {
  auto t = challenge()["ticket"].get<std::string>();
  srv->advance_clock(6 * 60 * 1000);
  // The code is computed after the six-minute jump, so it is current and the refusal can come only
  // from the ticket's age.
  auto r = code_step(t, code_for(*srv, two["totpSecret"]));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["code"], "totp_ticket_expired");
  EXPECT_EQ(code_step("made-up-ticket", "123456").body["code"], "totp_ticket_expired");
  // Five wrong codes use a ticket up, even for the right code afterwards.
  auto t2 = challenge()["ticket"].get<std::string>();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(code_step(t2, "000000").body["code"], "auth_failed");
  // The fifth wrong code already reports the ticket as gone, where the first four report
  // auth_failed. A client learns from this reply that it must start again with the password.
  EXPECT_EQ(code_step(t2, "000000").body["code"], "totp_ticket_expired");
  EXPECT_EQ(code_step(t2, code_for(*srv, two["totpSecret"])).body["code"], "totp_ticket_expired");
}

TEST_F(AuthTest, OneDeviceSessionHoldsSeveralAccounts) {
  srv->create_account("ekin@orvane.test", "Ekin-Parola-1");
  auto first = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
  std::string token = first["token"];
  // Passing the existing token as bearer adds the account to that device session, and the same
  // token comes back. Without it, a sign-in opens a separate session, as
  // TokensOnlyReachTheirOwnAccounts relies on.
  auto second = srv->sign_in("ekin@orvane.test", "Ekin-Parola-1", token);
  EXPECT_EQ(second["token"], token);
  auto list = srv->api("GET", "/v1/accounts", std::nullopt, token);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body.size(), 2u);
  // The list is expected in the order the accounts were added to the session.
  EXPECT_EQ(list.body[0]["email"], "deniz@orvane.test");
  EXPECT_EQ(list.body[1]["email"], "ekin@orvane.test");

  std::string deniz = first["account"]["id"];
  auto patch = srv->api("PATCH", "/v1/accounts/" + deniz, json{{"displayName", "  Deniz E.  "}}, token);
  EXPECT_EQ(patch.status, 204);
  EXPECT_TRUE(patch.raw.empty());
  // A second patch naming one other field. The list read afterwards checks both values, so a patch
  // must leave fields it does not name as they were.
  EXPECT_EQ(srv->api("PATCH", "/v1/accounts/" + deniz, json{{"vipOnly", true}}, token).status, 204);
  list = srv->api("GET", "/v1/accounts", std::nullopt, token);
  EXPECT_EQ(list.body[0]["displayName"], "Deniz E.");
  EXPECT_EQ(list.body[0]["vipOnly"], true);

  // Takes one account out of the session; the token must stay valid for the account that remains.
  EXPECT_EQ(srv->api("DELETE", "/v1/accounts/" + deniz, std::nullopt, token).status, 204);
  list = srv->api("GET", "/v1/accounts", std::nullopt, token);
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0]["email"], "ekin@orvane.test");
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + deniz + "/user-prefs", std::nullopt, token).body["code"], "account_gone");
  auto pending = srv->api("GET", "/v1/devices/me/pending", std::nullopt, token);
  ASSERT_EQ(pending.body.size(), 1u);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside json{...} would otherwise split the macro's arguments.
  EXPECT_EQ(pending.body[0], (json{{"accountId", second["account"]["id"]}, {"send", 0}, {"snooze", 0}, {"followup", 0}}));
}

// Crosses one session's token with the other session's account. An account id that does not exist
// gets the same 403 account_gone as one belonging to someone else, so the answer does not tell
// them apart. A missing or invented token is 401, and a malformed id is 400.
TEST_F(AuthTest, TokensOnlyReachTheirOwnAccounts) {
  srv->create_account("ekin@orvane.test", "Ekin-Parola-1");
  auto a = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
  auto b = srv->sign_in("ekin@orvane.test", "Ekin-Parola-1");
  std::string a_id = a["account"]["id"], b_token = b["token"];
  EXPECT_NE(a["token"], b["token"]);
  struct Case {
    std::string method, path, token;
    int status;
    const char* code;
  } cases[] = {
      {"GET", "/v1/accounts/" + a_id + "/user-prefs", b_token, 403, "account_gone"},
      {"PATCH", "/v1/accounts/" + a_id, b_token, 403, "account_gone"},
      {"DELETE", "/v1/accounts/" + a_id, b_token, 403, "account_gone"},
      {"GET", "/v1/accounts/" + a_id + "/user-prefs", "", 401, "no_session"},
      {"GET", "/v1/accounts/" + a_id + "/user-prefs", "not-a-real-token", 401, "no_session"},
      {"GET", "/v1/accounts", "", 401, "no_session"},
      {"GET", "/v1/accounts/short/user-prefs", b_token, 400, "bad_request"},
      {"GET", "/v1/accounts/unknown-account-id/user-prefs", b_token, 403, "account_gone"},
  };
  for (auto& c : cases) {
    // Only PATCH carries a body. The json is wrapped in std::optional because the two branches of
    // the conditional need a common type with std::nullopt.
    auto r = srv->api(c.method, c.path, c.method == "PATCH" ? std::optional<json>(json{{"vipOnly", true}}) : std::nullopt, c.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body.value("code", ""), c.code) << c.method << " " << c.path;
  }
  // Nothing the refused requests asked for happened.
  auto list = srv->api("GET", "/v1/accounts", std::nullopt, a["token"]);
  // Finding the account in the list also shows that the refused DELETE removed nothing.
  EXPECT_EQ(list.body[0]["vipOnly"], false);
}

// The mark blocks the account's own routes but not the session: the account list still answers, so
// a client can see which account needs its password again. Reauthentication then restores access
// under the same token.
TEST_F(AuthTest, ReauthenticationClearsTheMark) {
  auto s = srv->sign_in("deniz@orvane.test", "Deniz-Parola-1");
  std::string token = s["token"], id = s["account"]["id"];
  // admin() takes its body as a string, unlike api(), so the JSON is dumped first.
  ASSERT_EQ(srv->admin("POST", "/accounts/needs-reauth", json{{"email", "deniz@orvane.test"}}.dump()).status, 204);
  EXPECT_EQ(srv->api("GET", "/v1/accounts", std::nullopt, token).body[0]["needsReauth"], true);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + id + "/user-prefs", std::nullopt, token).body["code"], "reauth_required");
  auto wrong = srv->api("POST", "/v1/accounts/" + id + "/reauth", json{{"password", "eski-parola"}}, token);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["code"], "auth_failed");
  EXPECT_EQ(srv->api("POST", "/v1/accounts/" + id + "/reauth", json{{"password", "Deniz-Parola-1"}}, token).status, 204);
  EXPECT_EQ(srv->api("GET", "/v1/accounts", std::nullopt, token).body[0]["needsReauth"], false);
  EXPECT_EQ(srv->api("GET", "/v1/accounts/" + id + "/user-prefs", std::nullopt, token).status, 200);
}

TEST_F(AuthTest, ReauthenticationWithTwoStepAsksForTheCode) {
  auto t = challenge()["ticket"].get<std::string>();
  auto s = code_step(t, code_for(*srv, two["totpSecret"]));
  ASSERT_EQ(s.status, 201);
  std::string token = s.body["token"], id = s.body["account"]["id"];
  srv->admin("POST", "/accounts/needs-reauth", json{{"email", "kaan@orvane.test"}}.dump());
  auto path = "/v1/accounts/" + id + "/reauth";
  // A right password with no code has its own answer, totp_required, so a client knows to ask for
  // the code instead of reporting a wrong password.
  EXPECT_EQ(srv->api("POST", path, json{{"password", "Kaan-Parola-1"}}, token).body["code"], "totp_required");
  EXPECT_EQ(srv->api("POST", path, json{{"password", "Kaan-Parola-1"}, {"totp", "000000"}}, token).body["code"], "auth_failed");
  // A backup code is used because the current TOTP code was spent on signing in, and a code is not
  // accepted twice.
  auto ok = srv->api("POST", path, json{{"password", "Kaan-Parola-1"}, {"totp", two["backupCodes"][3]}}, token);
  EXPECT_EQ(ok.status, 204) << ok.raw;
}

TEST_F(AuthTest, DeletingTheDeviceEndsTheSessionAndForgetDropsTrust) {
  auto t = challenge()["ticket"].get<std::string>();
  // trust is set so that there is a trust token for forget=1 to drop.
  auto s = code_step(t, code_for(*srv, two["totpSecret"]), true);
  ASSERT_EQ(s.status, 201);
  std::string token = s.body["token"], trust = s.body["trustToken"];
  auto del = srv->api("DELETE", "/v1/devices/me?forget=1", std::nullopt, token);
  EXPECT_EQ(del.status, 204);
  EXPECT_TRUE(del.raw.empty());
  EXPECT_EQ(srv->api("GET", "/v1/accounts", std::nullopt, token).body["code"], "no_session");
  // The token ended with the first DELETE, so repeating the call is refused and not silently
  // accepted.
  EXPECT_EQ(srv->api("DELETE", "/v1/devices/me", std::nullopt, token).status, 401);
  auto body = password_body("kaan@orvane.test", "Kaan-Parola-1");
  body["trustToken"] = trust;
  // The same token would have skipped the code before; being asked for it shows that the trust
  // itself went, not just the session.
  EXPECT_EQ(srv->api("POST", "/v1/accounts", body).body.value("totpRequired", false), true);
}

// Turkish is the fallback for an empty or unsupported language, and a regional tag such as en-US
// counts as English. The five wrong passwords here are as many as the RateLimit test shows one
// address may have, so a sixth such request would get the rate-limit text instead.
TEST_F(AuthTest, ErrorsFollowTheCallersLanguage) {
  auto body = password_body("deniz@orvane.test", "yanlis");
  std::string tr = srv->api("POST", "/v1/accounts", body, "", "tr").body["error"];
  std::string en = srv->api("POST", "/v1/accounts", body, "", "en").body["error"];
  std::string none = srv->api("POST", "/v1/accounts", body, "", "").body["error"];
  std::string en_us = srv->api("POST", "/v1/accounts", body, "", "en-US,en;q=0.9").body["error"];
  std::string de = srv->api("POST", "/v1/accounts", body, "", "de").body["error"];
  EXPECT_EQ(tr, "E-posta adresi veya şifre hatalı.");
  EXPECT_EQ(en, "The email address or password is incorrect.");
  EXPECT_EQ(none, tr);
  EXPECT_EQ(en_us, en);
  EXPECT_EQ(de, tr);
  // Texts for bad input follow it too.
  auto bad_tr = srv->api("POST", "/v1/accounts", json{{"email", 5}}, "", "tr");
  auto bad_en = srv->api("POST", "/v1/accounts", json{{"email", 5}}, "", "en");
  EXPECT_EQ(bad_tr.body["error"], "'email' alanı metin olmalı.");
  EXPECT_EQ(bad_en.body["error"], "'email' must be a string.");
}

// Its own server: the limits would otherwise leak into the other tests.
TEST(RateLimit, PerAddressAndPerClient) {
  ServerProcess srv;
  srv.create_account("deniz@orvane.test", "Deniz-Parola-1");
  // Five failures are still answered normally; the block is first seen on the sixth attempt.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(srv.api("POST", "/v1/accounts", password_body("deniz@orvane.test", "yanlis")).body["code"], "auth_failed");
  // Now even the right password waits, with a hint of how long.
  auto r = srv.api("POST", "/v1/accounts", password_body("deniz@orvane.test", "Deniz-Parola-1"));
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body["code"], "rate_limited");
  auto retry = r.headers.find("Retry-After");
  ASSERT_NE(retry, r.headers.end());
  // std::stoi throws on text that does not start with a number, so the header has to be a count of
  // seconds and not an HTTP date.
  EXPECT_GT(std::stoi(retry->second), 0);
  // Sixteen minutes on the server's clock end the block without any real waiting.
  srv.advance_clock(16 * 60 * 1000);
  EXPECT_EQ(srv.api("POST", "/v1/accounts", password_body("deniz@orvane.test", "Deniz-Parola-1")).status, 201);

  // One client spraying many addresses is stopped as well.
  for (int i = 0; i < 30; ++i)
    srv.api("POST", "/v1/accounts", password_body("kisi" + std::to_string(i) + "@orvane.test", "yanlis"));
  // Each of the 30 addresses was tried once, too few for the limit per address, and Deniz had just
  // signed in without trouble. The refusal must therefore come from counting the client's attempts
  // across addresses.
  EXPECT_EQ(srv.api("POST", "/v1/accounts", password_body("deniz@orvane.test", "Deniz-Parola-1")).status, 429);
}

// Parallel wrong passwords: each attempt is counted before its password is checked, so no
// more than the limit of them are checked however many arrive at once. The answers say which
// were checked (401) and which the limit turned away (429) before any hashing. The
// connections are open before any request is sent, so that all of them arrive together.
TEST(RateLimit, ParallelWrongPasswordsAreCountedBeforeTheCheck) {
  ServerProcess srv({}, {"ORVANE_SERVER_ARGON=interactive"});
  srv.create_account("deniz@orvane.test", "Deniz-Parola-1");
  constexpr int kBurst = 20;
  std::vector<std::unique_ptr<ovt::TlsConnection>> conns;
  for (int i = 0; i < kBurst; ++i) conns.push_back(std::make_unique<ovt::TlsConnection>(srv));
  std::vector<std::string> answers(kBurst);
  std::latch go(kBurst);
  std::vector<std::thread> burst;
  for (int i = 0; i < kBurst; ++i)
    burst.emplace_back([&, i] {
      std::string body = password_body("deniz@orvane.test", "yanlis-" + std::to_string(i)).dump();
      std::string req = "POST /v1/accounts HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      go.arrive_and_wait();
      answers[static_cast<size_t>(i)] = conns[static_cast<size_t>(i)]->exchange(req, std::chrono::seconds(30));
    });
  for (auto& t : burst) t.join();
  int checked = 0, limited = 0;
  for (auto& a : answers) {
    checked += a.rfind("HTTP/1.1 401", 0) == 0;
    limited += a.rfind("HTTP/1.1 429", 0) == 0;
  }
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(limited, kBurst - 5);
}

// After five wrong passwords the address is locked for everyone else, but a device the
// account trusts, or the right password with the right two-step code, still signs in.
TEST(RateLimit, ALockedAddressStillLetsTrustedDevicesAndTwoStepCodesIn) {
  ServerProcess srv;
  srv.create_account("deniz@orvane.test", "Deniz-Parola-1");
  json kaan = srv.create_account("kaan@orvane.test", "Kaan-Parola-1", true);
  auto sign_in = [&](const json& body) { return srv.api("POST", "/v1/accounts", body); };
  auto code_step = [&](const std::string& ticket, const std::string& code) {
    return sign_in(json{{"ticket", ticket}, {"totp", code}, {"trust", false}});
  };
  // Kaan's own computer is remembered from an earlier sign-in.
  auto first = sign_in(password_body("kaan@orvane.test", "Kaan-Parola-1"));
  auto trusted = sign_in(json{{"ticket", first.body["ticket"]}, {"totp", code_for(srv, kaan["totpSecret"])}, {"trust", true}});
  ASSERT_EQ(trusted.status, 201) << trusted.raw;
  std::string trust = trusted.body["trustToken"];

  auto lock = [&](const char* who) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(sign_in(password_body(who, "yanlis")).status, 401) << who;
  };
  lock("kaan@orvane.test");
  lock("deniz@orvane.test");
  // A plain device is turned away, even with the right password.
  EXPECT_EQ(sign_in(password_body("deniz@orvane.test", "Deniz-Parola-1")).status, 429);
  // Without a trust token, the locked address still gives a ticket, whatever the password;
  // only the right password with the right code signs in, and a wrong password is answered
  // as a wrong code is, so the lock tells nobody whether a password was right.
  auto blind = sign_in(password_body("kaan@orvane.test", "yanlis"));
  ASSERT_EQ(blind.status, 200) << blind.raw;
  auto refused = code_step(blind.body["ticket"], code_for(srv, kaan["totpSecret"], 30000));
  EXPECT_EQ(refused.status, 401);
  auto wrong_code = code_step(sign_in(password_body("kaan@orvane.test", "Kaan-Parola-1")).body["ticket"], "000000");
  EXPECT_EQ(wrong_code.status, 401);
  EXPECT_EQ(refused.body, wrong_code.body);
  auto right = sign_in(password_body("kaan@orvane.test", "Kaan-Parola-1"));
  ASSERT_EQ(right.status, 200) << right.raw;
  // The code tried on the wrong password's ticket was not spent by it.
  EXPECT_EQ(code_step(right.body["ticket"], code_for(srv, kaan["totpSecret"], 30000)).status, 201);

  // Locked again: the trusted device gets in without a code.
  lock("kaan@orvane.test");
  EXPECT_EQ(sign_in(password_body("kaan@orvane.test", "Kaan-Parola-1")).body.value("totpRequired", false), true);
  auto with_trust = password_body("kaan@orvane.test", "Kaan-Parola-1");
  with_trust["trustToken"] = trust;
  auto in = sign_in(with_trust);
  EXPECT_EQ(in.status, 201) << in.raw;
  // Signing in cleared the lock.
  EXPECT_EQ(sign_in(password_body("kaan@orvane.test", "yanlis")).status, 401);
}

}  // namespace
