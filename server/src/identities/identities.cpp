#include "identities/identities.h"

#include "identities/fields.h"

#include <algorithm>
#include <regex>

#include "mail/sanitize.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/json_limits.h"
#include "util/text.h"

namespace ov {

namespace {

// The personal fields of a shared signature with their longest values; `eposta` is the
// account's own address.
struct PersonalField {
  const char* key;
  size_t max;
};
const PersonalField kPersonalFields[] = {{"ad_soyad", 100}, {"unvan", 100}, {"departman", 100}, {"telefon", 40},
                                         {"dahili", 12},    {"cep", 40},    {"eposta", 254}};

bool plain_address(const std::string& a) {
  static const std::regex shape(R"(^[^\s@<>",;()\[\]\\]+@[^\s@<>",;()\[\]\\]+\.[^\s@<>",;()\[\]\\]+$)");
  return a.size() <= 254 && std::regex_match(a, shape);
}

std::vector<std::string> address_list(const json& body, const char* key) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > 20)
    throw field_error(key, "en çok 20 adreslik bir liste olmalı.", "must be a list of at most 20 addresses.");
  for (auto& v : *it) {
    if (!v.is_string()) throw field_error(key, "yalnız adres içermeli.", "must hold addresses only.");
    auto a = trim(v.get<std::string>());
    if (a.empty()) continue;
    if (!plain_address(a))
      throw bad_input("Geçersiz adres: " + a, "Invalid address: " + a);
    bool seen = false;
    for (auto& x : out) seen = seen || lower_ascii(x) == lower_ascii(a);
    if (!seen) out.push_back(a);
  }
  return out;
}

json check_builder(const json& b, const char* field) {
  if (!b.is_object()) throw field_error(field, "bir nesne olmalı.", "must be an object.");
  if (b.dump().size() > kMaxBuilderBytes)
    throw field_error(field, "çok büyük.", "is too large.");
  return b;
}

json check_signature(const json& s) {
  if (!s.is_object()) throw field_error("signature", "bir nesne olmalı.", "must be an object.");
  auto mode = s.value("mode", std::string());
  if (mode == "none") return {{"mode", "none"}};
  if (mode == "builder") {
    if (!s.contains("builder")) throw field_error("signature.builder", "alanı gerekli.", "is required.");
    return {{"mode", "builder"}, {"builder", check_builder(s["builder"], "signature.builder")}};
  }
  if (mode == "html") {
    auto it = s.find("html");
    if (it == s.end() || !it->is_string()) throw field_error("signature.html", "alanı metin olmalı.", "must be a string.");
    const auto& raw = it->get_ref<const std::string&>();
    if (raw.size() > kMaxSignatureHtmlBytes)
      throw bad_input("İmza çok uzun.", "The signature is too long.");
    // What is kept is what every client may show: the same allow-list as mail bodies.
    json out = {{"mode", "html"}, {"html", sanitize_html(raw).html}};
    if (s.contains("builder") && !s["builder"].is_null()) out["builder"] = check_builder(s["builder"], "signature.builder");
    return out;
  }
  throw field_error("signature.mode", "none, html ya da builder olmalı.", "must be none, html or builder.");
}

json parse_json_or(const std::string& text, json fallback) {
  json j;
  if (text.empty() || read_json(text, j) != JsonRead::ok) return fallback;
  return j;
}

std::string new_identity_id() { return "i" + lower_ascii(random_alnum(15)); }

int64_t count_identities(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM identities WHERE account_id = ?");
  s.args(account_id);
  s.step();
  return s.i64(0);
}

void ensure_identity(Conn& c, const Account& a) {
  if (count_identities(c, a.id) > 0) return;
  c.prepare("INSERT INTO identities(id, account_id, position, name, is_default, created_at) VALUES (?, ?, 0, ?, 1, ?)")
      .args(new_identity_id(), a.id, a.display_name, server_clock().now_ms())
      .run();
}

struct DomainSig {
  std::string domain, admin_email, mode = "off", updated_by;
  bool available = true, exists = false;
  json tmpl;
  int64_t updated_at = 0;
};

DomainSig load_domain_sig(Conn& c, const std::string& domain) {
  DomainSig d;
  d.domain = domain;
  auto s = c.prepare(
      "SELECT admin_email, available, mode, template, updated_at, updated_by FROM domain_signatures WHERE domain = ?");
  s.args(domain);
  if (s.step()) {
    d.exists = true;
    d.admin_email = s.text(0);
    d.available = s.i64(1) != 0;
    d.mode = s.text(2);
    d.tmpl = parse_json_or(s.text(3), nullptr);
    d.updated_at = s.i64(4);
    d.updated_by = s.text(5);
  }
  return d;
}

json personal_values(Conn& c, const Account& a) {
  json p = json::object();
  auto s = c.prepare("SELECT json FROM sig_personal WHERE account_id = ?");
  s.args(a.id);
  if (s.step()) {
    json j = parse_json_or(s.text(0), json::object());
    if (j.is_object()) p = j;
  }
  p["eposta"] = a.email;
  return p;
}

// Runs of spaces and tabs as one space; separators at the ends removed; a run of · and |
// separators as one with single spaces around it.
std::string tidy(const std::string& in) {
  static const std::regex spaces("[ \\t]+");
  static const std::regex seps("\\s*(·|\\|)(\\s*(·|\\|))*\\s*");  // alternation: · is two bytes
  static const std::regex ends("^(\\s|·|\\||,|/|–|—|-)+|(\\s|·|\\||,|/|–|—|-)+$");
  std::string s = std::regex_replace(in, spaces, " ");
  s = std::regex_replace(s, seps, " $1 ");
  s = std::regex_replace(s, ends, "");
  return s;
}

bool has_placeholder(const std::string& s) { return s.find('{') != std::string::npos && s.find('}') != std::string::npos; }

std::string fill_text(const std::string& s, const json& values) {
  if (!has_placeholder(s)) return s;
  std::string out = s;
  for (auto& f : kPersonalFields) {
    std::string key = std::string("{") + f.key + "}";
    std::string v = values.contains(f.key) && values[f.key].is_string() ? values[f.key].get<std::string>() : "";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + v.size())) out.replace(at, key.size(), v);
  }
  return tidy(out);
}

}  // namespace

IdentityInput parse_identity_body(const json& body) {
  for (auto& [k, v] : body.items())
    if (k != "name" && k != "organization" && k != "replyTo" && k != "bcc" && k != "signature")
      throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
  IdentityInput in;
  in.name = text_field(body, "name", 100);
  in.organization = text_field(body, "organization", 200);
  in.reply_to = address_list(body, "replyTo");
  in.bcc = address_list(body, "bcc");
  if (body.contains("signature") && !body["signature"].is_null()) in.signature = check_signature(body["signature"]);
  return in;
}

int max_identities(Conn& c) { return webmail_limit(c, "kimlik_en_fazla", kDefaultMaxIdentities); }

std::string domain_of(const std::string& email) {
  auto at = email.rfind('@');
  return at == std::string::npos ? std::string() : lower_ascii(email.substr(at + 1));
}

std::vector<std::string> template_fields(const json& tmpl) {
  std::vector<std::string> out;
  if (tmpl.is_null()) return out;
  std::string text = tmpl.dump();
  for (auto& f : kPersonalFields)
    if (text.find(std::string("{") + f.key + "}") != std::string::npos) out.push_back(f.key);
  return out;
}

json fill_placeholders(const json& tmpl, const json& values) {
  json out = tmpl;
  for (const char* k : {"name", "title", "company", "logoAlt", "disclaimer"})
    if (out.contains(k) && out[k].is_string()) out[k] = fill_text(out[k].get<std::string>(), values);
  if (out.contains("details") && out["details"].is_array()) {
    json rows = json::array();
    for (auto& r : out["details"]) {
      if (!r.is_object()) continue;
      std::string label = r.value("label", std::string()), value = r.value("value", std::string());
      bool had = has_placeholder(label) || has_placeholder(value);
      json row = r;
      row["label"] = fill_text(label, values);
      row["value"] = fill_text(value, values);
      if (had && row["value"].get<std::string>().empty()) continue;
      rows.push_back(row);
    }
    out["details"] = rows;
  }
  if (out.contains("social") && out["social"].is_array()) {
    json list = json::array();
    for (auto& e : out["social"]) {
      if (!e.is_object()) continue;
      std::string url = e.value("url", std::string());
      json entry = e;
      if (has_placeholder(url)) {
        entry["url"] = fill_text(url, values);
        if (entry["url"].get<std::string>().empty()) continue;
      }
      list.push_back(entry);
    }
    out["social"] = list;
  }
  return out;
}

json mail_prefs(Conn& c, const std::string& account_id) {
  json p = {{"sigOnReply", false}, {"sigAboveQuote", true}, {"sigSeparator", false}, {"localSigMigrated", false}};
  auto s = c.prepare("SELECT json FROM mail_prefs WHERE account_id = ?");
  s.args(account_id);
  if (s.step()) {
    json j = parse_json_or(s.text(0), json::object());
    if (j.is_object())
      for (auto& [k, v] : j.items())
        if (p.contains(k) && v.is_boolean()) p[k] = v;
  }
  return p;
}

void update_mail_prefs(Conn& c, const std::string& account_id, const json& patch) {
  json p = mail_prefs(c, account_id);
  for (auto& [k, v] : patch.items()) {
    if (!p.contains(k)) throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
    if (!v.is_boolean()) throw field_error(k, "alanı true ya da false olmalı.", "must be true or false.");
    p[k] = v;
  }
  c.prepare("INSERT INTO mail_prefs(account_id, json) VALUES (?, ?) ON CONFLICT(account_id) DO UPDATE SET json = excluded.json")
      .args(account_id, p.dump())
      .run();
}

bool has_identities(Conn& c, const Account& a) { return count_identities(c, a.id) > 0; }

json identities_answer(Conn& c, const Account& a) {
  ensure_identity(c, a);
  DomainSig d = load_domain_sig(c, domain_of(a.email));
  bool shared = d.exists && d.available && d.mode != "off" && d.tmpl.is_object();
  json personal = personal_values(c, a);
  json filled;
  if (shared) {
    json values = personal;
    if (!values.contains("ad_soyad") || !values["ad_soyad"].is_string() || trim(values["ad_soyad"].get<std::string>()).empty())
      values["ad_soyad"] = a.display_name;
    filled = fill_placeholders(d.tmpl, values);
  }
  json list = json::array();
  auto s = c.prepare(
      "SELECT id, name, organization, reply_to, bcc, sig_mode, sig_html, sig_builder, is_default, source, note "
      "FROM identities WHERE account_id = ? ORDER BY position, created_at LIMIT 1000");
  s.args(a.id);
  while (s.step()) {
    json sig = {{"mode", s.text(5).empty() ? "none" : s.text(5)}};
    if (sig["mode"] == "html") sig["html"] = s.text(6);
    json builder = parse_json_or(s.text(7), nullptr);
    if (!builder.is_null()) sig["builder"] = builder;
    bool domain_sig = shared && (d.mode == "enforce" || sig["mode"] == "none");
    if (domain_sig) sig = {{"mode", "builder"}, {"builder", filled}};
    json i = {{"id", s.text(0)},
              {"name", s.text(1)},
              {"organization", s.text(2)},
              {"replyTo", parse_json_or(s.text(3), json::array())},
              {"bcc", parse_json_or(s.text(4), json::array())},
              {"isDefault", s.i64(8) != 0},
              {"signature", sig},
              {"domainSig", domain_sig}};
    if (!s.text(9).empty()) i["source"] = s.text(9);
    if (!s.text(10).empty()) i["note"] = s.text(10);
    list.push_back(i);
  }
  json ds = {{"mode", shared ? d.mode : "off"}, {"fields", template_fields(shared ? d.tmpl : json())}, {"personal", personal}};
  return {{"identities", list}, {"prefs", mail_prefs(c, a.id)}, {"domainSignature", ds}, {"max", max_identities(c)}};
}

namespace {

bool enforced(Conn& c, const Account& a) {
  DomainSig d = load_domain_sig(c, domain_of(a.email));
  return d.exists && d.available && d.mode == "enforce" && d.tmpl.is_object();
}

void write_signature(Conn& c, const std::string& id, const json& sig) {
  std::string mode = sig.value("mode", std::string("none"));
  std::string html = mode == "html" ? sig.value("html", std::string()) : std::string();
  std::string builder = sig.contains("builder") ? sig["builder"].dump() : std::string();
  c.prepare("UPDATE identities SET sig_mode = ?, sig_html = ?, sig_builder = ? WHERE id = ?").args(mode, html, builder, id).run();
}

}  // namespace

json create_identity(Conn& c, const Account& a, const IdentityInput& in) {
  ensure_identity(c, a);
  int max = max_identities(c);
  if (count_identities(c, a.id) >= max)
    throw ApiError(409, "limit", "En çok " + std::to_string(max) + " kimlik olabilir.",
                   "You can have at most " + std::to_string(max) + " identities.");
  auto pos = c.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM identities WHERE account_id = ?");
  pos.args(a.id);
  pos.step();
  std::string id = new_identity_id();
  c.prepare("INSERT INTO identities(id, account_id, position, name, organization, reply_to, bcc, is_default, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)")
      .args(id, a.id, pos.i64(0), in.name, in.organization, json(in.reply_to).dump(), json(in.bcc).dump(),
            server_clock().now_ms())
      .run();
  if (in.signature && !enforced(c, a)) write_signature(c, id, *in.signature);
  json all = identities_answer(c, a);
  for (auto& i : all["identities"])
    if (i["id"] == id) return i;
  return {{"id", id}};
}

bool update_identity(Conn& c, const Account& a, const std::string& id, const IdentityInput& in) {
  c.prepare("UPDATE identities SET name = ?, organization = ?, reply_to = ?, bcc = ? WHERE id = ? AND account_id = ?")
      .args(in.name, in.organization, json(in.reply_to).dump(), json(in.bcc).dump(), id, a.id)
      .run();
  if (c.changes() == 0) return false;
  // Under an enforced shared signature the user's own stays as it was.
  if (in.signature && !enforced(c, a)) write_signature(c, id, *in.signature);
  return true;
}

bool delete_identity(Conn& c, const Account& a, const std::string& id) {
  auto s = c.prepare("SELECT is_default FROM identities WHERE id = ? AND account_id = ?");
  s.args(id, a.id);
  if (!s.step()) return false;
  bool was_default = s.i64(0) != 0;
  if (count_identities(c, a.id) <= 1)
    throw ApiError(409, "last_identity", "Son kimlik silinemez.", "The last identity cannot be deleted.");
  c.prepare("DELETE FROM identities WHERE id = ? AND account_id = ?").args(id, a.id).run();
  if (was_default)
    c.prepare("UPDATE identities SET is_default = 1 WHERE id = (SELECT id FROM identities WHERE account_id = ? "
              "ORDER BY position, created_at LIMIT 1)")
        .args(a.id)
        .run();
  return true;
}

bool make_default_identity(Conn& c, const Account& a, const std::string& id) {
  auto s = c.prepare("SELECT 1 FROM identities WHERE id = ? AND account_id = ?");
  s.args(id, a.id);
  if (!s.step()) return false;
  c.prepare("UPDATE identities SET is_default = (id = ?) WHERE account_id = ?").args(id, a.id).run();
  return true;
}

std::string store_signature_image(Conn& c, const std::string& account_id, const std::string& bytes) {
  if (bytes.size() > kMaxSignatureImageBytes)
    throw ApiError(413, "too_large", "Resim en çok 300 KB olabilir.", "An image can be at most 300 KB.");
  std::string type, ext;
  auto starts = [&](const char* magic, size_t n) { return bytes.size() >= n && bytes.compare(0, n, magic, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) type = "image/png", ext = "png";
  else if (starts("\xff\xd8\xff", 3)) type = "image/jpeg", ext = "jpg";
  else if (starts("GIF87a", 6) || starts("GIF89a", 6)) type = "image/gif", ext = "gif";
  else throw bad_input("Yalnız PNG, JPG ya da GIF resim yüklenebilir.", "Only PNG, JPG or GIF images can be uploaded.");
  std::string id = lower_ascii(random_alnum(24)) + "." + ext;
  c.prepare("INSERT INTO signature_images(id, account_id, content_type, bytes, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, account_id)
      .bind(3, type)
      .bind_blob(4, bytes)
      .bind(5, server_clock().now_ms())
      .run();
  return id;
}

std::optional<SignatureImage> signature_image(Conn& c, const std::string& name) {
  auto s = c.prepare("SELECT content_type, bytes FROM signature_images WHERE id = ?");
  s.args(name);
  if (!s.step()) return std::nullopt;
  return SignatureImage{s.text(0), s.text(1)};
}

json domain_signature_answer(Conn& c, const Account& a) {
  DomainSig d = load_domain_sig(c, domain_of(a.email));
  bool admin = d.exists && lower_ascii(d.admin_email) == lower_ascii(a.email);
  // The addresses of the domain, matched exactly (a LIKE pattern would read '_' in it as any character).
  auto n = c.prepare(
      "SELECT COUNT(*) FROM sig_personal p JOIN accounts x ON x.id = p.account_id "
      "WHERE lower(substr(x.email, -length(?1))) = ?1");
  n.args("@" + d.domain);
  n.step();
  json out = {{"isAdmin", admin},
              {"available", d.exists && d.available},
              {"mode", d.mode},
              {"template", d.tmpl},
              {"domain", d.domain},
              {"admin", d.admin_email},
              {"personalCount", n.i64(0)},
              {"updatedAt", d.updated_at ? json(d.updated_at) : json(nullptr)},
              {"updatedBy", d.updated_by}};
  return out;
}

void put_domain_signature(Conn& c, const Account& a, const json& body) {
  DomainSig d = load_domain_sig(c, domain_of(a.email));
  if (!d.exists || lower_ascii(d.admin_email) != lower_ascii(a.email))
    throw ApiError(403, "forbidden", "Bu sayfa yalnız alan adı yöneticisi içindir.", "This page is for the domain administrator only.");
  if (!d.available) throw ApiError(403, "feature_off", "Bu özellik şu an kullanılamıyor.", "This feature is not available right now.");
  for (auto& [k, v] : body.items())
    if (k != "mode" && k != "template") throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
  std::string mode = body.value("mode", d.mode);
  if (mode != "off" && mode != "default" && mode != "enforce")
    throw field_error("mode", "off, default ya da enforce olmalı.", "must be off, default or enforce.");
  json tmpl = body.contains("template") ? check_builder(body["template"], "template") : d.tmpl;
  if (mode != "off" && !tmpl.is_object()) throw field_error("template", "alanı gerekli.", "is required.");
  c.prepare("UPDATE domain_signatures SET mode = ?, template = ?, updated_at = ?, updated_by = ? WHERE domain = ?")
      .args(mode, tmpl.is_null() ? std::string() : tmpl.dump(), server_clock().now_ms(), a.email, d.domain)
      .run();
}

void put_sig_personal(Conn& c, const Account& a, const json& body) {
  json p = json::object();
  for (auto& [k, v] : body.items()) {
    const PersonalField* f = nullptr;
    for (auto& x : kPersonalFields)
      if (k == x.key) f = &x;
    if (!f) throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
    if (k == "eposta") continue;  // always the account's own address
    p[k] = text_field(body, f->key, f->max);
  }
  c.prepare("INSERT INTO sig_personal(account_id, json) VALUES (?, ?) ON CONFLICT(account_id) DO UPDATE SET json = excluded.json")
      .args(a.id, p.dump())
      .run();
}

void set_domain_admin(Conn& c, const std::string& domain, const std::string& admin_email, bool available) {
  c.prepare("INSERT INTO domain_signatures(domain, admin_email, available) VALUES (?, ?, ?) "
            "ON CONFLICT(domain) DO UPDATE SET admin_email = excluded.admin_email, available = excluded.available")
      .args(lower_ascii(domain), lower_ascii(admin_email), available)
      .run();
}

}  // namespace ov
