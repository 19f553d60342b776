#include "contacts/address_book.h"

#include "util/crypto.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

json labeled(const std::vector<LabeledValue>& v) {
  json a = json::array();
  for (auto& x : v) a.push_back({{"label", x.label}, {"value", x.value}});
  return a;
}

std::string first_value(const json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_array()) return "";
  for (auto& e : *it)
    if (e.is_object() && e.value("value", "") != "") return e.value("value", "");
  return "";
}

std::vector<std::string> addresses_of(const json& rec) {
  std::vector<std::string> out;
  if (auto it = rec.find("emails"); it != rec.end() && it->is_array())
    for (auto& e : *it) {
      std::string a = lower_ascii(trim(e.is_object() ? e.value("value", "") : ""));
      if (!a.empty() && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
  return out;
}

}  // namespace

json contact_record(const VCardContact& v) {
  json addrs = json::array();
  for (auto& a : v.addresses)
    addrs.push_back({{"label", a.label}, {"street", a.street}, {"city", a.city}, {"region", a.region},
                     {"postcode", a.postcode}, {"country", a.country}});
  return {{"displayName", v.display_name}, {"firstName", v.first_name}, {"lastName", v.last_name},
          {"nickname", v.nickname},        {"organization", v.organization}, {"department", v.department},
          {"jobTitle", v.job_title},       {"emails", labeled(v.emails)},    {"phones", labeled(v.phones)},
          {"urls", labeled(v.urls)},       {"addresses", addrs},             {"birthday", v.birthday},
          {"notes", v.notes}};
}

std::string contact_display_name(const json& rec) {
  auto s = [&](const char* k) { return trim(rec.value(k, "")); };
  if (!s("displayName").empty()) return s("displayName");
  std::string full = trim(s("firstName") + " " + s("lastName"));
  if (!full.empty()) return full;
  for (const char* k : {"nickname", "organization"})
    if (!s(k).empty()) return s(k);
  for (const char* k : {"emails", "phones"})
    if (auto v = first_value(rec, k); !v.empty()) return v;
  return "(adsız)";
}

bool contact_known(Conn& c, const std::string& account_id, const json& rec) {
  auto addrs = addresses_of(rec);
  for (auto& a : addrs) {
    auto s = c.prepare("SELECT 1 FROM contact_emails WHERE account_id = ? AND address = ? LIMIT 1");
    s.args(account_id, a);
    if (s.step()) return true;
  }
  if (!addrs.empty()) return false;
  auto s = c.prepare("SELECT 1 FROM contacts WHERE account_id = ? AND lower(display_name) = lower(?) LIMIT 1");
  s.args(account_id, contact_display_name(rec));
  return s.step();
}

std::string add_contact(Conn& c, const std::string& account_id, const json& rec, const std::string& source,
                        int64_t now_ms) {
  std::string id = "c" + lower_ascii(random_alnum(15));
  c.prepare("INSERT INTO contacts(id, account_id, display_name, source, json, created_at, updated_at) VALUES (?,?,?,?,?,?,?)")
      .args(id, account_id, contact_display_name(rec), source, rec.dump(), now_ms, now_ms)
      .run();
  for (auto& a : addresses_of(rec))
    c.prepare("INSERT INTO contact_emails(contact_id, account_id, address) VALUES (?,?,?)").args(id, account_id, a).run();
  return id;
}

}  // namespace ov
