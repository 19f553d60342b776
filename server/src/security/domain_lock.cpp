#include "security/domain_lock.h"

#include <GeoIP.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

#include "storage/settings.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

std::vector<std::string> string_list(const json& body, const char* key, size_t max_items, size_t max_chars) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > max_items)
    throw bad_input(std::string("'") + key + "' en çok " + std::to_string(max_items) + " öğelik bir liste olmalı.",
                    std::string("'") + key + "' must be a list of at most " + std::to_string(max_items) + " items.");
  for (auto& v : *it) {
    if (!v.is_string() || v.get<std::string>().size() > max_chars)
      throw bad_input(std::string("'") + key + "' yalnız metin içermeli.", std::string("'") + key + "' must hold text only.");
    std::string s = trim(v.get<std::string>());
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

}  // namespace

std::optional<uint32_t> parse_ipv4(const std::string& text) {
  uint32_t v = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t start = i;
    uint32_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) n = n * 10 + (text[i++] - '0');
    if (i == start || n > 255) return std::nullopt;
    v = (v << 8) | n;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return v;
}

std::string plain_ip(const std::string& peer) {
  if (peer.rfind("::ffff:", 0) == 0) return peer.substr(7);
  return peer;
}

bool network_contains(const std::string& network, const std::string& ip_text) {
  auto ip = parse_ipv4(plain_ip(ip_text));
  if (!ip) return false;
  auto slash = network.find('/');
  auto base = parse_ipv4(network.substr(0, slash));
  if (!base) return false;
  if (slash == std::string::npos) return *base == *ip;
  int n = std::atoi(network.c_str() + slash + 1);
  if (n <= 0) return true;
  uint32_t mask = n >= 32 ? 0xffffffffu : ~((1u << (32 - n)) - 1);
  return (*base & mask) == (*ip & mask);
}

LockRules parse_lock_rules(const json& body, const std::string& domain) {
  LockRules r;
  auto en = body.find("enabled");
  if (en == body.end() || !en->is_boolean()) throw bad_input("'enabled' true ya da false olmalı.", "'enabled' must be true or false.");
  r.enabled = en->get<bool>();
  r.mode = body.value("mode", std::string("ip"));
  if (r.mode != "ip" && r.mode != "country") throw bad_input("'mode' ip ya da country olmalı.", "'mode' must be ip or country.");
  r.country_mode = body.value("countryMode", std::string("allow"));
  if (r.country_mode != "allow" && r.country_mode != "deny")
    throw bad_input("'countryMode' allow ya da deny olmalı.", "'countryMode' must be allow or deny.");
  const auto& codes = country_codes();
  for (auto c : string_list(body, "countries", kLockLimits.countries, 2)) {
    for (auto& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (std::find(codes.begin(), codes.end(), c) == codes.end())
      throw bad_input("Bilinmeyen ülke kodu: " + c, "Unknown country code: " + c);
    r.countries.push_back(c);
  }
  static const std::regex net(R"(^(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})(/(\d{1,2}))?$)");
  for (auto ip : string_list(body, "ips", kLockLimits.ips, 18)) {
    std::smatch m;
    if (!std::regex_match(ip, m, net) || !parse_ipv4(m[1].str()))
      throw bad_input("IPv4 adresi yazın (ör. 185.8.32.2)", "Enter an IPv4 address (e.g. 185.8.32.2)");
    if (m[3].matched) {
      int n = std::stoi(m[3].str());
      if (n < kLockLimits.min_cidr || n > 32)
        throw bad_input("Aralık en geniş /" + std::to_string(kLockLimits.min_cidr) + " olabilir (ör. 185.8.32.0/24)",
                        "A range can be at most /" + std::to_string(kLockLimits.min_cidr) + " wide (e.g. 185.8.32.0/24)");
      if (n == 32) ip = m[1].str();
    }
    if (std::find(r.ips.begin(), r.ips.end(), ip) == r.ips.end()) r.ips.push_back(ip);
  }
  static const std::regex addr(R"(^[a-z0-9._%+=-]+@[a-z0-9.-]+$)");
  for (auto e : string_list(body, "exempt", kLockLimits.exempt, 254)) {
    e = lower_ascii(e);
    if (e.find('@') == std::string::npos) e += "@" + domain;
    if (!std::regex_match(e, addr) || domain_of(e) != domain)
      throw bad_input("Yalnız @" + domain + " adresleri", "Only @" + domain + " addresses");
    if (std::find(r.exempt.begin(), r.exempt.end(), e) == r.exempt.end()) r.exempt.push_back(e);
  }
  if (r.enabled && r.mode == "ip" && r.ips.empty())
    throw bad_input("En az bir ağ ekleyin.", "Add at least one network.");
  if (r.enabled && r.mode == "country" && r.countries.empty())
    throw bad_input("En az bir ülke seçin.", "Choose at least one country.");
  return r;
}

json rules_json(const LockRules& r) {
  return {{"enabled", r.enabled}, {"mode", r.mode},  {"countryMode", r.country_mode}, {"countries", r.countries},
          {"ips", r.ips},         {"exempt", r.exempt}};
}

LockRules rules_from_json(const json& j) {
  LockRules r;
  r.enabled = j.value("enabled", false);
  r.mode = j.value("mode", std::string("ip"));
  r.country_mode = j.value("countryMode", std::string("allow"));
  r.countries = j.value("countries", std::vector<std::string>{});
  r.ips = j.value("ips", std::vector<std::string>{});
  r.exempt = j.value("exempt", std::vector<std::string>{});
  return r;
}

bool lock_allows(const LockRules& r, const std::string& email, const std::string& ip, const std::string& country) {
  if (!r.enabled) return true;
  if (std::find(r.exempt.begin(), r.exempt.end(), lower_ascii(email)) != r.exempt.end()) return true;
  for (auto& n : r.ips)
    if (network_contains(n, ip)) return true;
  if (r.mode != "country" || country.empty()) return false;
  bool listed = std::find(r.countries.begin(), r.countries.end(), country) != r.countries.end();
  return r.country_mode == "allow" ? listed : !listed;
}

std::string domain_admin(Conn& c, const std::string& domain) {
  auto m = setting_get(c, "domain_admins", json::object());
  if (m.is_object() && m.contains(domain) && m[domain].is_string()) return m[domain].get<std::string>();
  auto s = c.prepare("SELECT email FROM accounts WHERE email = ?");
  s.args("postmaster@" + domain);
  return s.step() ? s.text(0) : std::string();
}

void set_domain_admin(Conn& c, const std::string& domain, const std::string& email) {
  auto m = setting_get(c, "domain_admins", json::object());
  if (!m.is_object()) m = json::object();
  if (email.empty()) m.erase(domain);
  else m[domain] = email;
  setting_put(c, "domain_admins", m);
}

namespace {

// Debian's GeoIP country data (geoip-database), opened once; ORVANE_GEOIP_FILE names another file.
GeoIP* geo_db() {
  static GeoIP* db = [] {
    const char* f = std::getenv("ORVANE_GEOIP_FILE");
    std::string path = f && *f ? f : "/usr/share/GeoIP/GeoIP.dat";
    return GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
  }();
  return db;
}
std::mutex geo_mu;

}  // namespace

std::string country_of(Conn& c, const std::string& ip) {
  // The table an administrator gave wins (tests give one for loopback, which has no country).
  auto m = setting_get(c, "geo_countries", json::object());
  std::string key = plain_ip(ip);
  if (m.is_object() && m.contains(key) && m[key].is_string()) return m[key].get<std::string>();
  if (!parse_ipv4(key)) return {};
  std::lock_guard lk(geo_mu);
  GeoIP* db = geo_db();
  const char* cc = db ? GeoIP_country_code_by_addr(db, key.c_str()) : nullptr;
  if (!cc || std::strlen(cc) != 2 || std::string(cc) == "--") return {};
  return cc;
}

bool geo_available(Conn& c) {
  if (geo_db()) return true;
  auto m = setting_get(c, "geo_countries", json::object());
  return m.is_object() && !m.empty();
}

std::optional<StoredLock> load_lock(Conn& c, const std::string& domain) {
  auto s = c.prepare("SELECT rules_json, updated_at, updated_by FROM domain_locks WHERE domain = ?");
  s.args(domain);
  if (!s.step()) return std::nullopt;
  StoredLock l;
  l.rules = rules_from_json(json::parse(s.text(0), nullptr, false));
  l.updated_at = s.i64(1);
  l.updated_by = s.text(2);
  return l;
}

void save_lock(Conn& c, const std::string& domain, const LockRules& r, const std::string& actor, const std::string& ip,
               int64_t now_ms) {
  std::string j = rules_json(r).dump();
  c.prepare("INSERT INTO domain_locks(domain, rules_json, updated_at, updated_by) VALUES (?,?,?,?) "
            "ON CONFLICT(domain) DO UPDATE SET rules_json = excluded.rules_json, updated_at = excluded.updated_at, "
            "updated_by = excluded.updated_by")
      .args(domain, j, now_ms, actor)
      .run();
  c.prepare("INSERT INTO domain_lock_history(domain, rules_json, at, actor, ip) VALUES (?,?,?,?,?)")
      .args(domain, j, now_ms, actor, plain_ip(ip))
      .run();
}

json lock_history(Conn& c, const std::string& domain) {
  json out = json::array();
  auto s = c.prepare("SELECT rules_json, at, actor, ip FROM domain_lock_history WHERE domain = ? ORDER BY at DESC, id DESC LIMIT 20");
  s.args(domain);
  while (s.step()) {
    LockRules r = rules_from_json(json::parse(s.text(0), nullptr, false));
    out.push_back({{"enabled", r.enabled},
                   {"mode", r.mode},
                   {"countryMode", r.country_mode},
                   {"countries", r.countries},
                   {"ips", static_cast<int>(r.ips.size())},
                   {"exempt", static_cast<int>(r.exempt.size())},
                   {"at", s.i64(1)},
                   {"actor", s.text(2)},
                   {"ip", s.text(3)}});
  }
  return out;
}

LockPreview preview_lock(Conn& c, const std::string& domain, const LockRules& r, int64_t now_ms) {
  LockPreview p;
  std::set<std::string> addresses;
  auto s = c.prepare(
      "SELECT a.email, d.last_ip FROM device_sessions d JOIN device_accounts x ON x.session_id = d.id "
      "JOIN accounts a ON a.id = x.account_id WHERE a.email LIKE ? ESCAPE '\\' AND d.last_seen > ? LIMIT 10000");
  std::string pattern = "%@";
  for (char ch : domain) {
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  s.args(pattern, static_cast<int64_t>(now_ms - int64_t{30} * 24 * 3600 * 1000));
  std::vector<std::pair<std::string, std::string>> rows;
  while (s.step()) rows.emplace_back(s.text(0), s.text(1));
  for (auto& [email, ip] : rows) {
    if (lock_allows(r, email, ip, country_of(c, ip))) continue;
    ++p.sessions;
    addresses.insert(email);
  }
  p.addresses = static_cast<int>(addresses.size());
  return p;
}

const std::vector<std::string>& country_codes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> v;
    std::istringstream in(
        "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY "
        "BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK "
        "FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR "
        "IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK "
        "ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
        "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF "
        "TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW");
    for (std::string c; in >> c;) v.push_back(c);
    return v;
  }();
  return codes;
}

}  // namespace ov
