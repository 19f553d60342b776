// The access lock of the caller's mail domain, for its administrator: the rules, a preview
// of what new rules would cut, saving them (with the password) and their history.
#include "http/api.h"
#include "security/domain_lock.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

namespace {

json limits_json() {
  return {{"minCidr", kLockLimits.min_cidr}, {"ips", kLockLimits.ips}, {"exempt", kLockLimits.exempt},
          {"countries", kLockLimits.countries}};
}

json lock_record(Conn& c, const Account& acc, const std::string& caller_ip) {
  std::string domain = domain_of(acc.email);
  std::string admin = domain_admin(c, domain);
  bool is_admin = !admin.empty() && admin == acc.email;
  json out = {{"isAdmin", is_admin}, {"admin", admin}, {"domain", domain}, {"available", true}, {"platform", false}};
  if (!is_admin) return out;
  auto stored = load_lock(c, domain);
  LockRules r = stored ? stored->rules : LockRules{};
  out.update(rules_json(r));
  std::string ip = plain_ip(caller_ip);
  out["currentIp"] = ip;
  std::string country = country_of(c, ip);
  out["currentCountry"] = country.empty() ? json(nullptr) : json(country);
  out["countryCodes"] = country_codes();
  out["geoAvailable"] = geo_available(c);
  out["limits"] = limits_json();
  out["updatedAt"] = stored ? json(stored->updated_at) : json(nullptr);
  out["updatedBy"] = stored ? json(stored->updated_by) : json(nullptr);
  out["history"] = lock_history(c, domain);
  return out;
}

ApiError not_admin() {
  return ApiError(403, "not_admin", "Bu sayfa yalnız alan adı yöneticisi içindir.", "This page is for the domain's administrator only.");
}

}  // namespace

bool Api::lock_refuses(Conn& c, const std::string& email, const std::string& ip) {
  auto stored = load_lock(c, domain_of(email));
  if (!stored || !stored->rules.enabled) return false;
  return !lock_allows(stored->rules, email, ip, country_of(c, ip));
}

void Api::install_domain_lock(httplib::Server& svr) {
  on_account(svr, "GET", "/domain-lock", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) { return lock_record(c, ar.account, ar.caller.ip); });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/domain-lock/preview", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"enabled", "mode", "countryMode", "countries", "ips", "exempt"});
    std::string domain = domain_of(ar.account.email);
    json out = ctx_.db.read([&](Conn& c) {
      if (domain_admin(c, domain) != ar.account.email) throw not_admin();
      auto p = preview_lock(c, domain, parse_lock_rules(body, domain), server_clock().now_ms());
      return json{{"sessions", p.sessions}, {"addresses", p.addresses}};
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "PUT", "/domain-lock", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"enabled", "mode", "countryMode", "countries", "ips", "exempt", "password"});
    std::string password = req_string(body, "password", 1024);
    std::string domain = domain_of(ar.account.email);
    bool admin = ctx_.db.read([&](Conn& c) { return domain_admin(c, domain) == ar.account.email; });
    if (!admin) throw not_admin();
    LockRules r = parse_lock_rules(body, domain);
    prove_password(ar, password);
    int64_t now = server_clock().now_ms();
    json out = ctx_.db.write([&](Conn& c) {
      if (r.mode == "country" && r.enabled && !geo_available(c))
        throw ApiError(409, "geo_unavailable", "Ülke verisi şu an yüklenemedi; ülke kuralı kaydedilemez.",
                       "Country data could not be loaded; a country rule cannot be saved.");
      // Never rules that would shut out the administrator saving them.
      if (!lock_allows(r, ar.account.email, ar.caller.ip, country_of(c, ar.caller.ip)))
        throw ApiError(409, "self_lock", "Kaydederseniz kendi erişiminiz kesilir.",
                       "Saving would cut off your own access.");
      save_lock(c, domain, r, ar.account.email, ar.caller.ip, now);
      return lock_record(c, ar.account, ar.caller.ip);
    });
    send_json(ar.res, 200, out);
  });
}

}  // namespace ov
