// Sign-in, the accounts of a device session, re-authentication and the device itself.
#include "http/api.h"
#include "mail/scheduled.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError rate_limited(int64_t wait_ms, httplib::Response& res) {
  res.set_header("Retry-After", std::to_string((wait_ms + 999) / 1000));
  return api_error(429, "rate_limited");
}

ApiError code_failed() {
  auto e = api_error(401, "auth_failed");
  e.text_tr = error_text("code_failed", Lang::tr);
  e.text_en = error_text("code_failed", Lang::en);
  return e;
}

}  // namespace

void Api::finish_sign_in(const httplib::Request& req, httplib::Response& res, const json& body, const Account& acc,
                         bool trust) {
  std::string platform = opt_string(body, "platform", 32).value_or("");
  std::string device = opt_string(body, "deviceName", 200).value_or("");
  int64_t now = server_clock().now_ms();
  auto bearer = bearer_token(req);
  struct Out {
    std::string token;
    std::optional<std::string> trust;
    Account acc;
  };
  Out out = ctx_.db.write([&](Conn& c) {
    Out o;
    std::string sid;
    // A device session that signs in a further account keeps its token; answering with
    // a new one would fail the requests the client already has in flight.
    std::optional<DeviceSession> existing = bearer ? session_by_token(c, *bearer, now) : std::nullopt;
    if (existing) {
      sid = existing->id;
      o.token = *bearer;
      touch_session(c, sid, req.remote_addr, now);
    } else {
      auto ns = create_session(c, platform, device, req.remote_addr, now);
      sid = ns.id;
      o.token = ns.token;
    }
    session_add_account(c, sid, acc.id, now);
    record_sign_in(c, acc.id, sid, existing ? existing->platform : platform, existing ? existing->device_name : device,
                   req.remote_addr, now);
    // The password was just proven, so the stored credentials work again.
    c.prepare("UPDATE accounts SET needs_reauth = 0 WHERE id = ?").args(acc.id).run();
    if (trust) o.trust = create_trust_token(c, acc.id, sid, now);
    o.acc = *account_by_id(c, acc.id);
    return o;
  });
  ctx_.limiter.clear(address_counter(acc.email).key);
  ctx_.limiter.clear(code_counter(acc.id).key);
  json answer = {{"token", out.token}, {"account", account_record(out.acc)}};
  if (out.trust) answer["trustToken"] = *out.trust;
  send_json(res, 201, answer);
}

void Api::sign_in(const httplib::Request& req, httplib::Response& res) {
  json body = parse_object_body(req);
  int64_t now = server_clock().now_ms();
  const Counter client = client_counter(req.remote_addr);
  // Shared field checks of both steps.
  opt_string(body, "platform", 32);
  opt_string(body, "deviceName", 200);
  opt_bool(body, "supportsTotp");

  if (body.contains("ticket")) {
    std::string ticket = req_string(body, "ticket", 200);
    std::string code = trim(req_string(body, "totp", 12));
    bool trust = opt_bool(body, "trust").value_or(false);
    auto t = ctx_.db.read([&](Conn& c) { return find_ticket(c, ticket); });
    if (!t || t->expires_at <= now) {
      if (t) ctx_.db.write([&](Conn& c) { drop_ticket(c, ticket); });
      throw api_error(401, "totp_ticket_expired");
    }
    auto acc = ctx_.db.read([&](Conn& c) { return account_by_id(c, t->account_id); });
    if (!acc) throw api_error(401, "totp_ticket_expired");
    // Codes are counted per account, not per address, so that a locked address still lets
    // the right password and code in. Only codes after a right password count: a ticket with
    // a wrong one can never succeed, and must not be able to lock the owner out.
    const Counter codes = code_counter(acc->id);
    if (t->password_ok) {
      if (int64_t w = ctx_.limiter.take({client, codes}, now)) throw rate_limited(w, res);
    } else {
      // Answered as a right-password ticket would be, so that its answers tell nothing.
      if (int64_t w = ctx_.limiter.take({client}, now)) throw rate_limited(w, res);
      if (int64_t w = ctx_.limiter.wait(codes, now)) {
        ctx_.limiter.give_back({client.key}, now);
        throw rate_limited(w, res);
      }
    }
    enum class R { ok, wrong, used_up };
    R r = ctx_.db.write([&](Conn& c) {
      if (t->password_ok && check_second_factor(c, *acc, code, now)) {
        drop_ticket(c, ticket);
        return R::ok;
      }
      return ticket_failed(c, ticket) ? R::wrong : R::used_up;
    });
    if (r == R::used_up) throw api_error(401, "totp_ticket_expired");
    if (r == R::wrong) throw code_failed();
    ctx_.limiter.give_back({client.key, codes.key}, now);
    finish_sign_in(req, res, body, *acc, trust);
    return;
  }

  std::string email = lower_ascii(trim(req_string(body, "email", 254)));
  std::string password = req_string(body, "password", 1024);
  auto trust_token = opt_string(body, "trustToken", 100);
  if (!looks_like_address(email)) throw bad_input("Geçersiz e-posta adresi.", "Invalid email address.");
  if (password.empty()) throw bad_input("'password' alanı gerekli.", "'password' is required.");
  std::string state = ctx_.db.read([&](Conn& c) { return domain_state(c, domain_of(email)); });
  if (state != "hosted") throw api_error(403, "not_hosted");

  auto acc = ctx_.db.read([&](Conn& c) { return account_by_email(c, email); });
  bool two_step = acc && acc->totp_enabled && !acc->totp_paused;
  bool trusted = two_step && trust_token &&
                 ctx_.db.read([&](Conn& c) { return trust_token_valid(c, acc->id, *trust_token, now); });
  // A device the account trusts has a count of its own: wrong passwords sent for the address
  // by anyone else do not lock it out.
  const Counter who = trusted ? trusted_counter(sha256_hex(*trust_token)) : address_counter(email);
  // With the address locked, a two-step account still gets a ticket, whatever the password:
  // only the right password with the right code signs in, and the answer tells nothing about
  // the password alone.
  bool locked = false;
  if (int64_t w = ctx_.limiter.take({client, who}, now)) {
    if (!two_step || trusted || ctx_.limiter.take({client}, now)) throw rate_limited(w, res);
    locked = true;
  }

  bool ok = false;
  if (acc) ok = password_verify(acc->password_hash, password);
  else password_burn(password);
  if (ok) {
    if (locked) ctx_.limiter.give_back({client.key}, now);
    else ctx_.limiter.give_back({client.key, who.key}, now);
  }
  if (!ok && !locked) throw api_error(401, "auth_failed");
  if (ok && ctx_.db.read([&](Conn& c) { return lock_refuses(c, acc->email, req.remote_addr); }))
    throw api_error(403, "ip_restricted");
  if (two_step && !trusted) {
    auto bearer = bearer_token(req);
    std::string ticket = ctx_.db.write([&](Conn& c) {
      Ticket t;
      t.account_id = acc->id;
      if (bearer)
        if (auto s = session_by_token(c, *bearer, now)) t.session_id = s->id;
      t.platform = opt_string(body, "platform", 32).value_or("");
      t.device_name = opt_string(body, "deviceName", 200).value_or("");
      t.expires_at = now + kTicketLifetimeMs;
      t.password_ok = ok;
      c.prepare("DELETE FROM signin_tickets WHERE expires_at <= ?").args(now).run();
      return create_ticket(c, t);
    });
    send_json(res, 200, {{"totpRequired", true}, {"ticket", ticket}});
    return;
  }
  finish_sign_in(req, res, body, *acc, false);
}

void Api::install_accounts(httplib::Server& svr) {
  svr.Post("/v1/accounts", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](auto& rq, auto& rs) { sign_in(rq, rs); });
  });

  svr.Get("/v1/accounts", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](auto& rq, auto& rs) {
      Caller caller = authenticate(rq);
      json list = ctx_.db.read([&](Conn& c) {
        json l = json::array();
        for (auto& id : session_account_ids(c, caller.session.id))
          if (auto a = account_by_id(c, id)) l.push_back(account_record(*a));
        return l;
      });
      send_json(rs, 200, list);
    });
  });

  on_account(svr, "PATCH", "", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"displayName", "vipOnly"});
    auto name = opt_name(body, "displayName", 100);
    auto vip = opt_bool(body, "vipOnly");
    if (!name && !vip)
      throw bad_input("'displayName' ya da 'vipOnly' gerekli.", "'displayName' or 'vipOnly' is required.");
    ctx_.db.write([&](Conn& c) {
      if (name) c.prepare("UPDATE accounts SET display_name = ? WHERE id = ?").args(*name, ar.account.id).run();
      if (vip) c.prepare("UPDATE accounts SET vip_only = ? WHERE id = ?").args(*vip, ar.account.id).run();
    });
    send_no_content(ar.res);
  }, true);

  on_account(svr, "DELETE", "", [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) { session_remove_account(c, ar.caller.session.id, ar.account.id); });
    send_no_content(ar.res);
  }, true);

  on_account(svr, "POST", "/reauth", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    std::string password = req_string(body, "password", 1024);
    auto code = opt_string(body, "totp", 12);
    int64_t now = server_clock().now_ms();
    auto& acc = ar.account;
    // The device session already holds the account: its attempts are its own, so a locked
    // address does not keep a signed-in device from re-authenticating.
    const Counter client = client_counter(ar.caller.ip), device = session_counter(ar.caller.session.id);
    if (int64_t w = ctx_.limiter.take({client, device}, now)) throw rate_limited(w, ar.res);
    if (!password_verify(acc.password_hash, password)) throw api_error(401, "auth_failed");
    if (acc.totp_enabled && !acc.totp_paused) {
      if (!code || trim(*code).empty()) {
        ctx_.limiter.give_back({client.key, device.key}, now);
        throw api_error(400, "totp_required");
      }
      bool good = ctx_.db.write([&](Conn& c) { return check_second_factor(c, acc, *code, now); });
      if (!good) throw code_failed();
    }
    ctx_.db.write([&](Conn& c) { c.prepare("UPDATE accounts SET needs_reauth = 0 WHERE id = ?").args(acc.id).run(); });
    ctx_.limiter.give_back({client.key, device.key}, now);
    ctx_.limiter.clear(address_counter(acc.email).key);
    send_no_content(ar.res);
  }, true);

  svr.Delete("/v1/devices/me", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      Caller caller = authenticate(rq);
      bool forget = rq.get_param_value("forget") == "1";
      ctx_.db.write([&](Conn& c) { end_session(c, caller.session.id, forget); });
      ctx_.hub.bye(caller.session.id);
      send_no_content(rs);
    });
  });

  svr.Get("/v1/devices/me/pending", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      Caller caller = authenticate(rq);
      json list = ctx_.db.read([&](Conn& c) {
        json l = json::array();
        for (auto& id : session_account_ids(c, caller.session.id)) l.push_back(pending_counts(c, id));
        return l;
      });
      send_json(rs, 200, list);
    });
  });
}

}  // namespace ov
