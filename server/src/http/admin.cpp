#include "http/admin.h"

#include "delivery/queue.h"
#include "delivery/tracking.h"
#include "identities/identities.h"
#include "mail/mime.h"
#include "mail/scheduled.h"
#include "mail/sending.h"
#include "mail/suppression.h"
#include "quarantine/quarantine.h"
#include "security/domain_lock.h"
#include "storage/settings.h"
#include "update/releases.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"
#include "widgets/widgets.h"

namespace ov {

// Used for both peer addresses and Host names, hence the bracketed IPv6 form, which appears in
// Host headers, and the IPv4-mapped form, which a dual-stack socket can report. An empty string is
// not loopback, so a request without a Host header is refused.
bool is_loopback_host(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]" ||
         host.rfind("127.", 0) == 0 || host == "::ffff:127.0.0.1";
}

namespace {

// The host name of a Host header value ("127.0.0.1:8080", "[::1]:80").
std::string host_part(const std::string& h) {
  // IPv6 addresses contain colons, so the bracketed form is cut after the bracket: "[::1]:80"
  // gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the result is empty, which
  // the loopback check rejects.
  if (!h.empty() && h[0] == '[') return h.substr(0, h.find(']') + 1);
  // With no colon, find returns npos and the whole value is kept.
  return h.substr(0, h.find(':'));
}

// Reads a required integer. A missing key, null, "5" and 5.0 all give the same error. Negative
// values pass, so a caller with a lower limit must check it.
int64_t int_field(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer())
    throw bad_input(std::string("'") + key + "' tam sayı olmalı.", std::string("'") + key + "' must be an integer.");
  return it->get<int64_t>();
}

}  // namespace

void Admin::install(httplib::Server& svr) {
  // Only local programs may talk to the admin interface. Requests that a web page could make
  // (they carry an Origin) and foreign Host names (DNS rebinding) are refused.
  svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    bool ok = is_loopback_host(req.remote_addr) && is_loopback_host(host_part(req.get_header_value("Host"))) &&
              !req.has_header("Origin") && req.path.rfind("/v1/", 0) != 0;
    if (!ok) {
      send_json(res, 403, {{"error", "forbidden"}, {"code", "forbidden"}});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (int refused = declared_body_refusal(req)) {
      send_error(res, Lang::en, api_error(refused, refused == 413 ? "too_large" : "bad_request"));
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto G = [](auto fn) {
    return [fn](const httplib::Request& req, httplib::Response& res) {
      try {
        fn(req, res);
      } catch (const ApiError& e) {
        send_error(res, Lang::en, e);
      } catch (const std::exception& e) {
        send_json(res, 500, {{"error", e.what()}, {"code", "server_error"}});
      }
    };
  };

  svr.Get("/health", G([](auto&, auto& res) { send_json(res, 200, {{"ok", true}}); }));

  svr.Get("/clock", G([](auto&, auto& res) {
    send_json(res, 200, {{"now", server_clock().now_ms()}, {"offsetMs", server_clock().offset_ms()}});
  }));
  svr.Post("/clock/advance", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    int64_t ms = int_field(body, "ms");
    if (ms < 0) throw bad_input("Saat yalnız ileri alınabilir.", "The clock only moves forward.");
    server_clock().advance_ms(ms);
    setting_put(ctx_.db, "clock_offset_ms", server_clock().offset_ms());
    if (ctx_.outbound) ctx_.outbound->wake();  // retries that came due
    send_json(res, 200, {{"now", server_clock().now_ms()}, {"offsetMs", server_clock().offset_ms()}});
  }));

  // Raw message in the body; ?to=ADDRESS, optional &folder=, &seen=1, &flagged=1.
  svr.Post("/deliver", G([this](const httplib::Request& req, httplib::Response& res) {
    std::string to = req.get_param_value("to");
    if (to.empty()) throw bad_input("'to' gerekli.", "'to' is required.");
    StoreOptions opt;
    if (req.has_param("folder")) opt.folder = req.get_param_value("folder");
    opt.seen = req.get_param_value("seen") == "1";
    opt.flagged = req.get_param_value("flagged") == "1";
    auto st = ctx_.store.deliver(to, req.body, opt);
    json out = {{"account", st.account_id}, {"folder", st.folder}, {"uid", st.uid},
                {"uidValidity", st.uid_validity}, {"threadId", st.thread_id}};
    // Held in the quarantine, or dropped by a rule: nothing was stored.
    if (!st.quarantine_qid.empty()) out["quarantined"] = st.quarantine_qid;
    if (st.discarded) out["discarded"] = true;
    send_json(res, 200, out);
  }));

  // A message a local account sends: ?from=ADDRESS&to=A&to=B. Local recipients receive it,
  // the rest lands in the outbound list.
  svr.Post("/submit", G([this](const httplib::Request& req, httplib::Response& res) {
    std::string from = lower_ascii(trim(req.get_param_value("from")));
    auto acc = ctx_.db.read([&](Conn& c) { return account_by_email(c, from); });
    if (!acc) throw api_error(404, "no_account");
    std::vector<std::string> to;
    for (size_t i = 0; i < req.get_param_value_count("to"); ++i) to.push_back(req.get_param_value("to", i));
    if (to.empty()) throw bad_input("'to' gerekli.", "'to' is required.");
    auto p = parse_message(req.body);
    std::string mid = p ? p->message_id : "", subject = p ? p->subject : "";
    auto results = ctx_.store.route(acc->id, req.body, to, [&](Conn& c, const std::vector<RouteResult>& r, int64_t oid) {
      if (!mid.empty()) track_routed(c, acc->id, mid, subject, r, oid, server_clock().now_ms());
    });
    if (ctx_.outbound) ctx_.outbound->wake();
    json out = json::array();
    for (auto& r : results) out.push_back({{"address", r.address}, {"status", r.status}});
    send_json(res, 200, {{"results", out}});
  }));

  svr.Get("/outbound", G([this](auto&, httplib::Response& res) {
    json out = ctx_.db.read([](Conn& c) {
      json l = json::array();
      auto s = c.prepare("SELECT id, mail_from, recipients, subject, length(raw), created_at FROM outbound ORDER BY id LIMIT 10000");
      while (s.step())
        l.push_back({{"id", s.i64(0)}, {"from", s.text(1)}, {"to", json::parse(s.text(2))},
                     {"subject", s.text(3)}, {"size", s.i64(4)}, {"createdAt", s.i64(5)}});
      return l;
    });
    send_json(res, 200, out);
  }));
  svr.Get(R"(/outbound/(\d+)/raw)", G([this](const httplib::Request& req, httplib::Response& res) {
    int64_t id = std::stoll(req.matches[1]);
    auto raw = ctx_.db.read([&](Conn& c) -> std::optional<std::string> {
      auto s = c.prepare("SELECT raw FROM outbound WHERE id = ?");
      s.args(id);
      if (!s.step()) return std::nullopt;
      return s.text(0);
    });
    if (!raw) throw api_error(404, "not_found");
    res.set_content(*raw, "message/rfc822");
  }));
  // The next hop of mail for outside domains: {host, port}, or {host: null} to hold it.
  svr.Put("/delivery/next-hop", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    if (!body.contains("host") || body["host"].is_null()) {
      set_next_hop(ctx_.db, std::nullopt);
    } else {
      std::string host = req_string(body, "host", 253);
      int64_t port = int_field(body, "port");
      if (port < 1 || port > 65535) throw bad_input("'port' 1-65535 olmalı.", "'port' must be 1-65535.");
      set_next_hop(ctx_.db, NextHop{host, static_cast<int>(port)});
    }
    if (ctx_.outbound) ctx_.outbound->wake();
    send_no_content(res);
  }));
  // The outbound queue's recipients, newest first: {counts: {status: n}, items}.
  svr.Get("/delivery/queue", G([this](auto&, httplib::Response& res) {
    json out = ctx_.db.read([](Conn& c) {
      json counts = json::object(), items = json::array();
      auto s = c.prepare("SELECT status, COUNT(*) FROM delivery_recipients GROUP BY status LIMIT 20");
      while (s.step()) counts[s.text(0)] = s.i64(1);
      auto r = c.prepare("SELECT id, account_id, message_id, address, status, category, reason, attempts, next_at "
                         "FROM delivery_recipients ORDER BY id DESC LIMIT 1000");
      while (r.step())
        items.push_back({{"id", r.i64(0)}, {"account", r.text(1)}, {"messageId", r.text(2)}, {"address", r.text(3)},
                         {"status", r.text(4)}, {"category", r.opt_text(5) ? json(*r.opt_text(5)) : json(nullptr)},
                         {"reason", r.opt_text(6) ? json(*r.opt_text(6)) : json(nullptr)}, {"attempts", r.i64(7)},
                         {"nextAt", r.i64(8)}});
      return json{{"counts", counts}, {"items", items}};
    });
    send_json(res, 200, out);
  }));
  // The known-bad link hosts (the link check's and the classifier's one list):
  // {hosts: [{host, category?}]} (at most 10000).
  svr.Put("/link-check/hosts", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    if (!body.contains("hosts") || !body["hosts"].is_array() || body["hosts"].size() > 10000)
      throw bad_input("'hosts' bir liste olmalı.", "'hosts' must be a list.");
    std::vector<BadHost> list;
    for (auto& h : body["hosts"]) {
      if (!h.is_object() || !h.contains("host") || !h["host"].is_string() || h["host"].get<std::string>().empty() ||
          h["host"].get<std::string>().size() > 253)
        throw bad_input("Her kayıt bir 'host' taşımalı.", "Every entry needs a 'host'.");
      BadHost e{lower_ascii(trim(h["host"].get<std::string>())), std::nullopt};
      if (h.contains("category") && h["category"].is_string()) e.category = utf8_truncate(h["category"].get<std::string>(), 60);
      list.push_back(std::move(e));
    }
    ctx_.db.write([&](Conn& c) { set_known_bad_hosts(c, list); });
    send_no_content(res);
  }));
  // A verified brand logo: {domain, svg}.
  svr.Put("/brand-logos", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string domain = lower_ascii(trim(req_string(body, "domain", 253)));
    std::string svg = req_string(body, "svg", 256 * 1024);
    std::string hex = sha256_hex(domain + "\n" + svg).substr(0, 32);
    ctx_.db.write([&](Conn& c) {
      c.prepare("INSERT INTO brand_logos(domain, hex, svg) VALUES (?,?,?) "
                "ON CONFLICT(domain) DO UPDATE SET hex = excluded.hex, svg = excluded.svg")
          .args(domain, hex, svg).run();
    });
    send_json(res, 200, {{"hex", hex}});
  }));
  svr.Delete("/outbound", G([this](auto&, httplib::Response& res) {
    ctx_.db.write([](Conn& c) { c.exec("DELETE FROM outbound"); });
    send_no_content(res);
  }));

  // {email, password, displayName?, twoStep?, quotaBytes?}
  svr.Post("/accounts", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    NewAccount n;
    n.email = req_string(body, "email", 254);
    n.password = req_string(body, "password", 1024);
    if (n.password.size() < 8) throw bad_input("Şifre en az 8 karakter olmalı.", "The password must have at least 8 characters.");
    n.display_name = opt_name(body, "displayName", 100).value_or("");
    if (opt_bool(body, "twoStep").value_or(false)) {
      n.totp_secret_b32 = new_totp_secret_b32();
      n.backup_codes = new_backup_codes();
    }
    if (body.contains("quotaBytes")) n.quota_bytes = int_field(body, "quotaBytes");
    Account a = ctx_.db.write([&](Conn& c) { return create_account(c, n); });
    json out = account_record(a);
    if (n.totp_secret_b32) {
      out["totpSecret"] = *n.totp_secret_b32;
      out["backupCodes"] = n.backup_codes;
    }
    send_json(res, 201, out);
  }));

  // {email, on?}: marks (or clears) that the account's stored credentials stopped working.
  svr.Post("/accounts/needs-reauth", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string email = lower_ascii(trim(req_string(body, "email", 254)));
    bool on = opt_bool(body, "on").value_or(true);
    bool found = ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE accounts SET needs_reauth = ? WHERE email = ?").args(on, email).run();
      if (c.changes() == 0) return false;
      // The password changed elsewhere: what was planned before waits for the user's approval.
      if (on)
        if (auto acc = account_by_email(c, email)) hold_sends_of_account(c, acc->id, "");
      return true;
    });
    if (!found) throw api_error(404, "no_account");
    send_no_content(res);
  }));

  // {email, quotaBytes}: changes an account's quota (0 = none).
  svr.Post("/accounts/quota", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string email = lower_ascii(trim(req_string(body, "email", 254)));
    int64_t quota = int_field(body, "quotaBytes");
    if (quota < 0) throw bad_input("Kota negatif olamaz.", "The quota cannot be negative.");
    bool found = ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE accounts SET quota_bytes = ? WHERE email = ?").args(quota, email).run();
      return c.changes() > 0;
    });
    if (!found) throw api_error(404, "no_account");
    send_no_content(res);
  }));

  // ?email=ADDRESS: ends every device session that holds the account (their streams get bye).
  svr.Delete("/devices", G([this](const httplib::Request& req, httplib::Response& res) {
    std::string email = lower_ascii(trim(req.get_param_value("email")));
    if (email.empty()) throw bad_input("'email' gerekli.", "'email' is required.");
    auto ended = ctx_.db.write([&](Conn& c) {
      auto acc = account_by_email(c, email);
      if (!acc) throw api_error(404, "no_account");
      auto ids = sessions_holding(c, acc->id);
      for (auto& sid : ids) end_session(c, sid, false);
      return ids;
    });
    for (auto& sid : ended) ctx_.hub.bye(sid);
    send_json(res, 200, {{"ended", ended.size()}});
  }));

  // {update?, required?, minimum?, latest, notes, url, autoInstall}: the /v1/app/version answer.
  svr.Put("/app-version", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    only_keys(body, {"update", "required", "minimum", "latest", "notes", "url", "autoInstall"});
    opt_bool(body, "update");
    opt_bool(body, "required");
    opt_bool(body, "autoInstall");
    opt_string(body, "latest", 40);
    opt_string(body, "minimum", 40);
    opt_string(body, "notes", 4000);
    opt_string(body, "url", 2000);
    setting_put(ctx_.db, "app_version", body);
    send_no_content(res);
  }));
  svr.Get("/app-version", G([this](auto&, httplib::Response& res) {
    send_json(res, 200, setting_get(ctx_.db, "app_version", json::object()));
  }));
  svr.Delete("/app-version", G([this](auto&, httplib::Response& res) {
    setting_put(ctx_.db, "app_version", json::object());
    send_no_content(res);
  }));

  // {manifestRequests, downloads}: what self-updating copies asked for since the server started.
  svr.Get("/app-update-stats", G([](auto&, httplib::Response& res) {
    send_json(res, 200, {{"manifestRequests", update_counters().manifest_requests.load()},
                         {"downloads", update_counters().downloads.load()}});
  }));

  // The side bar's weather, rates and news providers (see widgets/widgets.h).
  svr.Put("/widgets/providers", G([this](const httplib::Request& req, httplib::Response& res) {
    put_widget_providers(ctx_.db, parse_object_body(req));
    send_no_content(res);
  }));
  svr.Get("/widgets/providers", G([this](auto&, httplib::Response& res) { send_json(res, 200, widget_providers(ctx_.db)); }));

  svr.Put("/webmail-config", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    setting_put(ctx_.db, "webmail_config", body);
    send_no_content(res);
  }));

  // {domain, admin, available?}: names the administrator of a domain's shared signature.
  svr.Put("/domain-signature", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string d = lower_ascii(trim(req_string(body, "domain", 253)));
    std::string admin = lower_ascii(trim(req_string(body, "admin", 254)));
    bool available = opt_bool(body, "available").value_or(true);
    ctx_.db.write([&](Conn& c) { set_domain_admin(c, d, admin, available); });
    send_no_content(res);
  }));

  // {filters?, rules?, actions?, name?, value?}: positive limits of the rules (filters 0 = none).
  svr.Put("/rule-limits", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    only_keys(body, {"filters", "rules", "actions", "name", "value"});
    for (auto& [k, v] : body.items())
      if (!v.is_number_integer() || v.get<int64_t>() < (k == "filters" ? 0 : 1) || v.get<int64_t>() > 10000)
        throw bad_input("Geçersiz sınır: " + k, "Invalid limit: " + k);
    setting_put(ctx_.db, "rule_limits", body);
    send_no_content(res);
  }));

  // {domains: [...]}: the known-bad link list again, as bare domains without a category.
  svr.Put("/bad-link-domains", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    only_keys(body, {"domains"});
    if (!body.contains("domains") || !body["domains"].is_array() || body["domains"].size() > 10000)
      throw bad_input("'domains' bir liste olmalı.", "'domains' must be a list.");
    std::vector<BadHost> list;
    for (auto& d : body["domains"]) {
      if (!d.is_string() || d.get<std::string>().empty() || d.get<std::string>().size() > 253)
        throw bad_input("Geçersiz alan adı.", "Invalid domain.");
      list.push_back({lower_ascii(trim(d.get<std::string>())), std::nullopt});
    }
    ctx_.db.write([&](Conn& c) { set_known_bad_hosts(c, list); });
    send_no_content(res);
  }));

  // {domain, state}: state is hosted, mail_record, no_dns or elsewhere.
  svr.Put("/domains", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string d = lower_ascii(trim(req_string(body, "domain", 253)));
    std::string st = req_string(body, "state", 20);
    if (st != "hosted" && st != "mail_record" && st != "no_dns" && st != "elsewhere")
      throw bad_input("Geçersiz durum.", "Invalid state.");
    ctx_.db.write([&](Conn& c) { set_domain_state(c, d, st); });
    send_no_content(res);
  }));

  // {email, paused}: an administrator's pause of an account's two-step verification.
  svr.Post("/accounts/two-step-pause", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string email = lower_ascii(trim(req_string(body, "email", 254)));
    bool paused = opt_bool(body, "paused").value_or(true);
    bool found = ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE accounts SET totp_paused = ? WHERE email = ?").args(paused, email).run();
      return c.changes() == 1;
    });
    if (!found) throw api_error(404, "no_account");
    send_no_content(res);
  }));

  // {domain, admin}: the administrator of a domain's access lock ("" takes it back).
  svr.Put("/domain-admins", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    std::string d = lower_ascii(trim(req_string(body, "domain", 253)));
    std::string a = lower_ascii(trim(req_string(body, "admin", 254)));
    ctx_.db.write([&](Conn& c) { set_domain_admin(c, d, a); });
    send_no_content(res);
  }));

  // {"ip": "CC", …}: the country table the access lock reads (replaces the whole table).
  svr.Put("/geo-countries", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    for (auto& [ip, cc] : body.items())
      if (!parse_ipv4(ip) || !cc.is_string() || cc.get<std::string>().size() != 2)
        throw bad_input("Geçersiz ülke tablosu.", "Invalid country table.");
    setting_put(ctx_.db, "geo_countries", body);
    send_no_content(res);
  }));

  // The suppression list: {address, reason} adds (or updates) an entry; DELETE ?address=.
  svr.Get("/suppressions", G([this](auto&, httplib::Response& res) {
    json out = ctx_.db.read([](Conn& c) {
      json l = json::array();
      auto s = c.prepare("SELECT address, reason, since FROM suppressions ORDER BY address LIMIT 100000");
      while (s.step()) l.push_back({{"address", s.text(0)}, {"reason", s.text(1)}, {"since", s.i64(2)}});
      return l;
    });
    send_json(res, 200, out);
  }));
  svr.Post("/suppressions", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    only_keys(body, {"address", "reason"});
    std::string address = lower_ascii(trim(req_string(body, "address", 254)));
    if (!looks_like_address(address)) throw bad_input("Geçersiz adres.", "Invalid address.");
    std::string reason = trim(opt_string(body, "reason", 200).value_or(kReasonNoSuchUser));
    if (reason.empty()) reason = kReasonNoSuchUser;
    ctx_.db.write([&](Conn& c) { add_suppression(c, address, reason, server_clock().now_ms()); });
    send_no_content(res);
  }));
  svr.Delete("/suppressions", G([this](const httplib::Request& req, httplib::Response& res) {
    std::string address = lower_ascii(trim(req.get_param_value("address")));
    if (address.empty()) throw bad_input("'address' gerekli.", "'address' is required.");
    ctx_.db.write([&](Conn& c) { remove_suppression(c, address); });
    send_no_content(res);
  }));

  // {email, suspendEmail?, suspendDomain?, suspendKind?, dailyLimit?, domainDailyLimit?}
  svr.Post("/accounts/sending", G([this](const httplib::Request& req, httplib::Response& res) {
    json body = parse_object_body(req);
    ctx_.db.write([&](Conn& c) { set_sending_controls(c, body); });
    send_no_content(res);
  }));
  // Outgoing mail held back (limits, suppressed recipients): ?email= limits it to one account.
  svr.Get("/outgoing-held", G([this](const httplib::Request& req, httplib::Response& res) {
    std::string email = lower_ascii(trim(req.get_param_value("email")));
    json out = ctx_.db.read([&](Conn& c) {
      json l = json::array();
      auto s = c.prepare("SELECT h.id, a.email, h.reason, h.recipients, h.subject, h.created_at FROM outgoing_held h "
                         "JOIN accounts a ON a.id = h.account_id WHERE ? = '' OR a.email = ? ORDER BY h.id LIMIT 10000");
      s.args(email, email);
      while (s.step())
        l.push_back({{"id", s.i64(0)}, {"from", s.text(1)}, {"reason", s.text(2)}, {"to", json::parse(s.text(3))},
                     {"subject", s.text(4)}, {"createdAt", s.i64(5)}});
      return l;
    });
    send_json(res, 200, out);
  }));

  svr.Get("/live", G([this](auto&, httplib::Response& res) {
    send_json(res, 200, {{"streams", ctx_.hub.stream_count()}});
  }));

  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty() && res.status != 204)
      send_json(res, res.status, {{"error", "not found"}, {"code", res.status == 404 ? "not_found" : "bad_request"}});
  });
}

}  // namespace ov
