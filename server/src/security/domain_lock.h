#pragma once
// The access lock of a mail domain: from which IPv4 networks or countries the domain's
// addresses may use the service. The domain's administrator sets it; every request of an
// address of the domain is checked against it.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

struct LockLimits {
  int min_cidr = 16, ips = 50, exempt = 50, countries = 250;
};
constexpr LockLimits kLockLimits{};

struct LockRules {
  bool enabled = false;
  std::string mode = "ip", country_mode = "allow";
  std::vector<std::string> countries, ips, exempt;
};

// The rules of a request body; throws ApiError on bad input. Addresses must be of `domain`.
LockRules parse_lock_rules(const json& body, const std::string& domain);
json rules_json(const LockRules& r);
LockRules rules_from_json(const json& j);

// "a.b.c.d" as a number; nothing for anything else (an IPv6 address included).
std::optional<uint32_t> parse_ipv4(const std::string& text);
// Whether the address lies in a network written as "a.b.c.d" or "a.b.c.d/n".
bool network_contains(const std::string& network, const std::string& ip);
// A loopback peer of the form "::ffff:a.b.c.d" read as its IPv4 address.
std::string plain_ip(const std::string& peer);

// Whether `email` may come from `ip` (whose country is `country`, "" when unknown).
bool lock_allows(const LockRules& r, const std::string& email, const std::string& ip, const std::string& country);

// The domain's administrator address: the one set for it, else postmaster@ when that
// account exists; "" when the domain has none.
std::string domain_admin(Conn& c, const std::string& domain);
void set_domain_admin(Conn& c, const std::string& domain, const std::string& email);

// Country of an address from the country table the server was given ("" when unknown), and
// whether it has one at all.
std::string country_of(Conn& c, const std::string& ip);
bool geo_available(Conn& c);

struct StoredLock {
  LockRules rules;
  int64_t updated_at = 0;
  std::string updated_by;
};
std::optional<StoredLock> load_lock(Conn& c, const std::string& domain);
void save_lock(Conn& c, const std::string& domain, const LockRules& r, const std::string& actor, const std::string& ip,
               int64_t now_ms);
json lock_history(Conn& c, const std::string& domain);

// Sessions and distinct addresses of the domain seen within 30 days whose last address the
// rules would refuse.
struct LockPreview {
  int sessions = 0, addresses = 0;
};
LockPreview preview_lock(Conn& c, const std::string& domain, const LockRules& r, int64_t now_ms);

const std::vector<std::string>& country_codes();

}  // namespace ov
