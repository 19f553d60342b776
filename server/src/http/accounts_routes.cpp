// Sign-in, the accounts of a device session, re-authentication and the device itself.
#include "http/api.h"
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

void Api::finish_sign_in(const httplib::Request& req, httplib::Response& res, const Account& acc, bool trust) {
  auto body = json::parse(req.body, nullptr, false);
  std::string platform = body.is_object() ? opt_string(body, "platform", 32).value_or("") : "";
  std::string device = body.is_object() ? opt_string(body, "deviceName", 200).value_or("") : "";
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
    std::optional<DeviceSession> existing = bearer ? session_by_token(c, *bearer) : std::nullopt;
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
    // The password was just proven, so the stored credentials work again.
    c.prepare("UPDATE accounts SET needs_reauth = 0 WHERE id = ?").args(acc.id).run();
    if (trust) o.trust = create_trust_token(c, acc.id, sid, now);
    o.acc = *account_by_id(c, acc.id);
    return o;
  });
  ctx_.limiter.succeeded(acc.email);
  json answer = {{"token", out.token}, {"account", account_record(out.acc)}};
  if (out.trust) answer["trustToken"] = *out.trust;
  send_json(res, 201, answer);
}

void Api::sign_in(const httplib::Request& req, httplib::Response& res) {
  json body = parse_object_body(req);
  int64_t now = server_clock().now_ms();
  const std::string& client = req.remote_addr;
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
    if (int64_t w = ctx_.limiter.blocked_for(acc->email, client, now)) throw rate_limited(w, res);
    enum class R { ok, wrong, used_up };
    R r = ctx_.db.write([&](Conn& c) {
      if (check_second_factor(c, *acc, code, now)) {
        drop_ticket(c, ticket);
        return R::ok;
      }
      return ticket_failed(c, ticket) ? R::wrong : R::used_up;
    });
    if (r != R::ok) {
      ctx_.limiter.failed(acc->email, client, now);
      if (r == R::used_up) throw api_error(401, "totp_ticket_expired");
      throw code_failed();
    }
    finish_sign_in(req, res, *acc, trust);
    return;
  }

  std::string email = lower_ascii(trim(req_string(body, "email", 254)));
  std::string password = req_string(body, "password", 1024);
  auto trust_token = opt_string(body, "trustToken", 100);
  if (!looks_like_address(email)) throw bad_input("Geçersiz e-posta adresi.", "Invalid email address.");
  if (password.empty()) throw bad_input("'password' alanı gerekli.", "'password' is required.");
  std::string state = ctx_.db.read([&](Conn& c) { return domain_state(c, domain_of(email)); });
  if (state != "hosted") throw api_error(403, "not_hosted");
  if (int64_t w = ctx_.limiter.blocked_for(email, client, now)) throw rate_limited(w, res);

  auto acc = ctx_.db.read([&](Conn& c) { return account_by_email(c, email); });
  bool ok = false;
  if (acc) ok = password_verify(acc->password_hash, password);
  else password_burn(password);
  if (!ok) {
    ctx_.limiter.failed(email, client, now);
    throw api_error(401, "auth_failed");
  }
  if (acc->totp_enabled) {
    bool trusted = trust_token && ctx_.db.read([&](Conn& c) { return trust_token_valid(c, acc->id, *trust_token, now); });
    if (!trusted) {
      auto bearer = bearer_token(req);
      std::string ticket = ctx_.db.write([&](Conn& c) {
        Ticket t;
        t.account_id = acc->id;
        if (bearer)
          if (auto s = session_by_token(c, *bearer)) t.session_id = s->id;
        t.platform = opt_string(body, "platform", 32).value_or("");
        t.device_name = opt_string(body, "deviceName", 200).value_or("");
        t.expires_at = now + kTicketLifetimeMs;
        c.prepare("DELETE FROM signin_tickets WHERE expires_at <= ?").args(now).run();
        return create_ticket(c, t);
      });
      send_json(res, 200, {{"totpRequired", true}, {"ticket", ticket}});
      return;
    }
  }
  finish_sign_in(req, res, *acc, false);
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
    auto name = opt_string(body, "displayName", 100);
    auto vip = opt_bool(body, "vipOnly");
    if (!name && !vip)
      throw bad_input("'displayName' ya da 'vipOnly' gerekli.", "'displayName' or 'vipOnly' is required.");
    ctx_.db.write([&](Conn& c) {
      if (name) c.prepare("UPDATE accounts SET display_name = ? WHERE id = ?").args(trim(*name), ar.account.id).run();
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
    if (int64_t w = ctx_.limiter.blocked_for(acc.email, ar.caller.ip, now)) throw rate_limited(w, ar.res);
    if (!password_verify(acc.password_hash, password)) {
      ctx_.limiter.failed(acc.email, ar.caller.ip, now);
      throw api_error(401, "auth_failed");
    }
    if (acc.totp_enabled) {
      if (!code || trim(*code).empty()) throw api_error(400, "totp_required");
      bool good = ctx_.db.write([&](Conn& c) { return check_second_factor(c, acc, *code, now); });
      if (!good) {
        ctx_.limiter.failed(acc.email, ar.caller.ip, now);
        throw code_failed();
      }
    }
    ctx_.db.write([&](Conn& c) { c.prepare("UPDATE accounts SET needs_reauth = 0 WHERE id = ?").args(acc.id).run(); });
    ctx_.limiter.succeeded(acc.email);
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
