// Account security: two-step verification, the signed-in devices and the password.
// Every step that proves the user (password, code) counts against the caller's and the
// device's attempts, like re-authentication does.
#include "http/api.h"
#include "mail/scheduled.h"
#include "security/account_sessions.h"
#include "security/two_step.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr size_t kMinPasswordChars = 10;

ApiError wrong_code() {
  return ApiError(400, "code_failed", error_text("code_failed", Lang::tr), error_text("code_failed", Lang::en));
}

ApiError wrong_password() {
  return ApiError(403, "wrong_password", "Şifre hatalı.", "The password is incorrect.");
}

}  // namespace

void Api::prove_password(AccountRequest& ar, const std::string& password) {
  int64_t now = server_clock().now_ms();
  const Counter client = client_counter(ar.caller.ip), device = session_counter(ar.caller.session.id);
  if (int64_t w = ctx_.limiter.take({client, device}, now)) {
    ar.res.set_header("Retry-After", std::to_string((w + 999) / 1000));
    throw api_error(429, "rate_limited");
  }
  if (!password_verify(ar.account.password_hash, password)) throw wrong_password();
  ctx_.limiter.give_back({client.key, device.key}, now);
}

void Api::install_security(httplib::Server& svr) {
  on_account(svr, "GET", "/2fa", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) { return two_step_state(c, ar.account, server_clock().now_ms()); });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/2fa/setup", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"password"});
    prove_password(ar, req_string(body, "password", 1024));
    if (ar.account.totp_enabled)
      throw ApiError(409, "already_on", "İki adımlı doğrulama zaten açık.", "Two-step verification is already on.");
    auto s = ctx_.db.write([&](Conn& c) { return begin_two_step(c, ar.account); });
    std::string svg = qr_svg(s.uri);
    send_json(ar.res, 200, {{"qrSvg", svg}, {"secret", grouped_secret(s.secret_b32)}});
  });

  on_account(svr, "POST", "/2fa/enable", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"code", "signOutOthers"});
    std::string code = trim(req_string(body, "code", 12));
    bool sign_out = opt_bool(body, "signOutOthers").value_or(false);
    if (code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos)
      throw bad_input("Kod 6 rakam olmalı.", "The code must be 6 digits.");
    int64_t now = server_clock().now_ms();
    const Counter device = session_counter(ar.caller.session.id);
    if (int64_t w = ctx_.limiter.take({device}, now)) {
      ar.res.set_header("Retry-After", std::to_string((w + 999) / 1000));
      throw api_error(429, "rate_limited");
    }
    std::vector<std::string> ended;
    struct Out {
      std::optional<std::vector<std::string>> codes;
      int revoked = 0;
    };
    Out out = ctx_.db.write([&](Conn& c) {
      Out o;
      o.codes = enable_two_step(c, ar.account, code, now);
      if (o.codes && sign_out) o.revoked = end_other_account_sessions(c, ar.account.id, ar.caller.session.id, ended);
      return o;
    });
    if (!out.codes) throw wrong_code();
    ctx_.limiter.give_back({device.key}, now);
    for (auto& sid : ended) ctx_.hub.bye(sid);
    send_json(ar.res, 200, {{"backupCodes", *out.codes}, {"revoked", out.revoked}});
  });

  on_account(svr, "POST", "/2fa/disable", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"password", "code"});
    std::string password = req_string(body, "password", 1024);
    std::string code = trim(req_string(body, "code", 12));
    prove_password(ar, password);
    if (!ar.account.totp_enabled) throw ApiError(409, "already_off", "İki adımlı doğrulama zaten kapalı.", "Two-step verification is already off.");
    int64_t now = server_clock().now_ms();
    bool ok = ctx_.db.write([&](Conn& c) {
      if (!check_second_factor(c, ar.account, code, now)) return false;
      disable_two_step(c, ar.account.id);
      return true;
    });
    if (!ok) throw wrong_code();
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/2fa/backup-codes", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"code"});
    std::string code = trim(req_string(body, "code", 12));
    if (!ar.account.totp_enabled) throw ApiError(409, "already_off", "İki adımlı doğrulama kapalı.", "Two-step verification is off.");
    int64_t now = server_clock().now_ms();
    const Counter device = session_counter(ar.caller.session.id);
    if (int64_t w = ctx_.limiter.take({device}, now)) {
      ar.res.set_header("Retry-After", std::to_string((w + 999) / 1000));
      throw api_error(429, "rate_limited");
    }
    auto codes = ctx_.db.write([&](Conn& c) -> std::optional<std::vector<std::string>> {
      if (!check_second_factor(c, ar.account, code, now)) return std::nullopt;
      return replace_backup_codes(c, ar.account);
    });
    if (!codes) throw wrong_code();
    ctx_.limiter.give_back({device.key}, now);
    send_json(ar.res, 200, {{"backupCodes", *codes}});
  });

  on_account(svr, "DELETE", "/2fa/trusted", [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) { forget_trusted_devices(c, ar.account.id); });
    send_no_content(ar.res);
  });

  on_account(svr, "GET", "/sessions", [this](AccountRequest& ar) {
    json list = ctx_.db.read([&](Conn& c) { return account_sessions(c, ar.account.id, ar.caller.session.id); });
    send_json(ar.res, 200, {{"sessions", list}});
  });

  on_account(svr, "DELETE", "/sessions/([A-Za-z0-9]{1,40})", [this](AccountRequest& ar) {
    std::string sid = ar.req.matches[2];
    if (sid == ar.caller.session.id)
      throw bad_input("Bu cihazın oturumu buradan kapatılamaz; çıkış yapın.", "This device's session cannot be ended here; sign out instead.");
    std::vector<std::string> ended;
    // What the ended session had scheduled waits for approval instead of going out unseen.
    bool found = ctx_.db.write([&](Conn& c) {
      bool ok = end_account_session(c, ar.account.id, sid, ended);
      if (ok) hold_sends_of_session(c, ar.account.id, sid);
      return ok;
    });
    if (!found) throw ApiError(404, "not_found", "Oturum bulunamadı.", "Session not found.");
    for (auto& s : ended) ctx_.hub.bye(s);
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/sessions/revoke-others", [this](AccountRequest& ar) {
    std::vector<std::string> ended;
    int n = ctx_.db.write([&](Conn& c) {
      hold_sends_of_account(c, ar.account.id, ar.caller.session.id);
      return end_other_account_sessions(c, ar.account.id, ar.caller.session.id, ended);
    });
    for (auto& s : ended) ctx_.hub.bye(s);
    send_json(ar.res, 200, {{"revoked", n}});
  });

  on_account(svr, "POST", "/password", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"current", "next"});
    std::string current = req_string(body, "current", 1024);
    std::string next = req_string(body, "next", 1024);
    if (utf8_length(next) < kMinPasswordChars)
      throw bad_input("Yeni şifre en az 10 karakter olmalı.", "The new password must be at least 10 characters long.");
    prove_password(ar, current);
    if (current == next)
      throw bad_input("Yeni şifre eskisiyle aynı olamaz.", "The new password cannot be the same as the old one.");
    std::string hash = password_hash(next);
    std::vector<std::string> ended;
    ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE accounts SET password_hash = ?, needs_reauth = 0 WHERE id = ?").args(hash, ar.account.id).run();
      end_other_account_sessions(c, ar.account.id, ar.caller.session.id, ended);
      hold_sends_of_account(c, ar.account.id, ar.caller.session.id);
    });
    ctx_.limiter.clear(address_counter(ar.account.email).key);
    for (auto& s : ended) ctx_.hub.bye(s);
    send_no_content(ar.res);
  });
}

}  // namespace ov
