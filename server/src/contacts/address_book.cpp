#include "contacts/address_book.h"

#include <algorithm>
#include <map>
#include <set>

#include "contacts/csv.h"
#include "contacts/vcard.h"
#include "util/crypto.h"
#include "util/errors.h"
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
    if (e.is_object() && text_of(e, "value") != "") return text_of(e, "value");
  return "";
}

std::vector<std::string> addresses_of(const json& rec) {
  std::vector<std::string> out;
  if (auto it = rec.find("emails"); it != rec.end() && it->is_array())
    for (auto& e : *it) {
      std::string a = lower_ascii(trim(e.is_object() ? text_of(e, "value") : ""));
      if (!a.empty() && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
  return out;
}

// What a search matches: the names, organisation, e-mail addresses and phone numbers (also
// without their spaces and signs), folded the Turkish way.
std::string search_key_of(const json& rec) {
  std::string k = contact_display_name(rec);
  for (const char* f : {"firstName", "lastName", "nickname", "organization", "department", "jobTitle"}) k += " " + text_of(rec, f);
  for (auto& a : addresses_of(rec)) k += " " + a;
  if (auto it = rec.find("phones"); it != rec.end() && it->is_array())
    for (auto& p : *it) {
      std::string v = p.is_object() ? text_of(p, "value") : "", digits;
      for (char ch : v)
        if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
      k += " " + v + " " + digits;
    }
  return fold_turkish(k);
}

void index_contact(Conn& c, const std::string& account_id, const std::string& id, const json& rec) {
  c.prepare("DELETE FROM contact_emails WHERE contact_id = ?").args(id).run();
  for (auto& a : addresses_of(rec))
    c.prepare("INSERT OR IGNORE INTO contact_emails(contact_id, account_id, address) VALUES (?,?,?)").args(id, account_id, a).run();
}

// A text field of a contact: a string (or null), at most max characters, without control
// characters unless multiline.
std::string text_field(const json& body, const char* key, size_t max, bool multiline = false) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string())
    throw bad_input(std::string("'") + key + "' alanı metin olmalı.", std::string("'") + key + "' must be a string.");
  std::string v = it->get<std::string>();
  if (!is_valid_utf8(v)) throw bad_input(std::string("'") + key + "' geçerli UTF-8 değil.", std::string("'") + key + "' is not valid UTF-8.");
  if (multiline) {
    std::string kept;
    for (unsigned char ch : v)
      if (ch >= 0x20 || ch == '\n' || ch == '\t') kept += static_cast<char>(ch);
    v = kept;
  } else if (has_control_chars(v)) {
    throw bad_input(std::string("'") + key + "' denetim karakteri içeremez.", std::string("'") + key + "' cannot contain control characters.");
  }
  v = trim(v);
  if (utf8_length(v) > max)
    throw bad_input(std::string("'") + key + "' en çok " + std::to_string(max) + " karakter olabilir.",
                      std::string("'") + key + "' can have at most " + std::to_string(max) + " characters.");
  return v;
}

const json& list_field(const json& body, const char* key, size_t max_rows, const char* tr_name, const char* en_name) {
  static const json kEmpty = json::array();
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return kEmpty;
  if (!it->is_array()) throw bad_input(std::string("'") + key + "' bir liste olmalı.", std::string("'") + key + "' must be a list.");
  if (it->size() > max_rows)
    throw bad_input(std::string("En çok ") + std::to_string(max_rows) + " " + tr_name + " eklenebilir.",
                      "At most " + std::to_string(max_rows) + " " + en_name + " can be added.");
  for (auto& e : *it)
    if (!e.is_object()) throw bad_input(std::string("'") + key + "' satırları nesne olmalı.", std::string("'") + key + "' rows must be objects.");
  return *it;
}

bool valid_email(const std::string& v) {
  if (v.find_first_of(" \t\r\n") != std::string::npos) return false;
  auto at = v.find('@');
  if (at == std::string::npos || at == 0) return false;
  auto dot = v.rfind('.');
  return dot != std::string::npos && dot > at + 1 && v.size() - dot - 1 >= 2;
}

bool valid_birthday(const std::string& b) {
  auto digits = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
      if (i >= b.size() || !std::isdigit(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  int m = 0, d = 0;
  if (b.size() == 7 && b.rfind("--", 0) == 0 && digits(2, 2) && b[4] == '-' && digits(5, 2)) {
    m = std::stoi(b.substr(2, 2));
    d = std::stoi(b.substr(5, 2));
  } else if (b.size() == 10 && digits(0, 4) && b[4] == '-' && digits(5, 2) && b[7] == '-' && digits(8, 2)) {
    m = std::stoi(b.substr(5, 2));
    d = std::stoi(b.substr(8, 2));
  } else {
    return false;
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1];
}

std::string new_id(char prefix) { return std::string(1, prefix) + lower_ascii(random_alnum(15)); }

json contact_row(Conn& c, Stmt& s) {
  // columns: id, display_name, source, json, created_at, updated_at
  json rec = json::parse(s.text(3), nullptr, false);
  if (!rec.is_object()) rec = json::object();
  json out = {{"id", s.text(0)}, {"name", s.text(1)}, {"source", s.text(2)}, {"createdAt", s.i64(4)}, {"updatedAt", s.i64(5)}};
  for (const char* k : {"firstName", "lastName", "displayName", "nickname", "organization", "department", "jobTitle", "birthday", "notes"})
    out[k] = text_of(rec, k);
  for (const char* k : {"emails", "phones", "urls", "addresses"})
    out[k] = rec.contains(k) && rec[k].is_array() ? rec[k] : json::array();
  json groups = json::array();
  auto g = c.prepare(
      "SELECT m.group_id FROM contact_group_members m JOIN contact_groups g ON g.id = m.group_id "
      "WHERE m.contact_id = ? ORDER BY g.name, g.id LIMIT 200");
  g.args(s.text(0));
  while (g.step()) groups.push_back(g.text(0));
  out["groups"] = groups;
  return out;
}

ApiError contact_limit() {
  return ApiError(409, "contact_limit", "Kişi sınırına ulaşıldı (en çok " + std::to_string(kMaxContacts) + " kişi).",
                  "The contact limit was reached (at most " + std::to_string(kMaxContacts) + " contacts).");
}

}  // namespace

json contact_record(const ParsedContact& v) {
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
  auto s = [&](const char* k) { return trim(text_of(rec, k)); };
  if (!s("displayName").empty()) return s("displayName");
  std::string full = trim(s("firstName") + " " + s("lastName"));
  if (!full.empty()) return full;
  for (const char* k : {"nickname", "organization"})
    if (!s(k).empty()) return s(k);
  for (const char* k : {"emails", "phones"})
    if (auto v = first_value(rec, k); !v.empty()) return v;
  return "(adsız)";
}

ContactInput check_contact(const json& body) {
  static const std::set<std::string> kKeys = {"firstName", "lastName", "displayName", "nickname", "organization", "department",
                                              "jobTitle",  "emails",   "phones",      "urls",     "addresses",    "birthday",
                                              "notes",     "groups",   "id",          "name",     "source",       "createdAt",
                                              "updatedAt"};
  for (auto& [k, _] : body.items())
    if (!kKeys.count(k)) throw bad_input("Bilinmeyen alan: " + k, "Unknown field: " + k);
  ContactInput in;
  json& rec = in.record;
  rec = json::object();
  for (const char* k : {"firstName", "lastName", "displayName", "nickname"}) rec[k] = text_field(body, k, 120);
  for (const char* k : {"organization", "department", "jobTitle"}) rec[k] = text_field(body, k, 200);
  rec["notes"] = text_field(body, "notes", 4000, true);
  std::string bday = text_field(body, "birthday", 10);
  if (!bday.empty() && !valid_birthday(bday))
    throw bad_input("Doğum günü YYYY-AA-GG ya da --AA-GG biçiminde olmalı.", "The birthday must be YYYY-MM-DD or --MM-DD.");
  rec["birthday"] = bday;

  struct ListSpec {
    const char* key;
    size_t rows, chars;
    const char *tr, *en;
  };
  for (auto spec : {ListSpec{"emails", 20, 320, "e-posta", "e-mail addresses"}, ListSpec{"phones", 20, 40, "telefon", "phone numbers"},
                    ListSpec{"urls", 10, 500, "web adresi", "web addresses"}}) {
    json out = json::array();
    for (auto& row : list_field(body, spec.key, spec.rows, spec.tr, spec.en)) {
      std::string label = text_field(row, "label", 40), value = text_field(row, "value", spec.chars);
      if (value.empty()) continue;
      if (std::string(spec.key) == "emails" && !valid_email(value))
        throw ApiError(400, "invalid_email", "Geçersiz e-posta adresi: " + value, "Invalid e-mail address: " + value);
      out.push_back({{"label", label}, {"value", value}});
    }
    rec[spec.key] = out;
  }
  json addrs = json::array();
  for (auto& row : list_field(body, "addresses", 5, "adres", "addresses")) {
    json a = {{"label", text_field(row, "label", 40)},   {"street", text_field(row, "street", 200)},
              {"city", text_field(row, "city", 200)},    {"region", text_field(row, "region", 200)},
              {"postcode", text_field(row, "postcode", 20)}, {"country", text_field(row, "country", 200)}};
    if ((text_of(a, "street") + text_of(a, "city") + text_of(a, "region") + text_of(a, "postcode") + text_of(a, "country")).empty()) continue;
    addrs.push_back(a);
  }
  rec["addresses"] = addrs;

  if (auto it = body.find("groups"); it != body.end() && !it->is_null()) {
    if (!it->is_array() || it->size() > kMaxGroups)
      throw bad_input("'groups' bir grup kimliği listesi olmalı.", "'groups' must be a list of group ids.");
    std::vector<std::string> g;
    for (auto& v : *it) {
      if (!v.is_string() || v.get<std::string>().size() > 64)
        throw bad_input("'groups' yalnız grup kimliği içermeli.", "'groups' must hold group ids only.");
      if (std::find(g.begin(), g.end(), v.get<std::string>()) == g.end()) g.push_back(v.get<std::string>());
    }
    in.groups = g;
  }
  bool empty = true;
  for (const char* k : {"firstName", "lastName", "displayName", "nickname", "organization"})
    if (!text_of(rec, k).empty()) empty = false;
  if (!rec["emails"].empty() || !rec["phones"].empty()) empty = false;
  if (empty)
    throw ApiError(400, "empty_contact", "Kişinin bir adı, kurumu, e-postası ya da telefonu olmalı.",
                   "A contact needs a name, an organisation, an e-mail address or a phone number.");
  return in;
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

int64_t contact_count(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT count(*) FROM contacts WHERE account_id = ?");
  s.args(account_id);
  s.step();
  return s.i64(0);
}

namespace {

std::string insert_contact(Conn& c, const std::string& account_id, const json& rec, const std::string& source, int64_t now_ms) {
  std::string id = new_id('c');
  std::string name = contact_display_name(rec);
  c.prepare(
       "INSERT INTO contacts(id, account_id, display_name, source, json, created_at, updated_at, sort_key, search_key) "
       "VALUES (?,?,?,?,?,?,?,?,?)")
      .args(id, account_id, name, source, rec.dump(), now_ms, now_ms, turkish_sort_key(name), search_key_of(rec))
      .run();
  index_contact(c, account_id, id, rec);
  return id;
}

}  // namespace

std::string add_contact(Conn& c, const std::string& account_id, const json& rec, const std::string& source, int64_t now_ms) {
  if (contact_count(c, account_id) >= static_cast<int64_t>(kMaxContacts)) throw contact_limit();
  return insert_contact(c, account_id, rec, source, now_ms);
}

bool update_contact(Conn& c, const std::string& account_id, const std::string& id, const json& rec, int64_t now_ms) {
  std::string name = contact_display_name(rec);
  c.prepare(
       "UPDATE contacts SET display_name = ?, json = ?, updated_at = ?, sort_key = ?, search_key = ? "
       "WHERE id = ? AND account_id = ?")
      .args(name, rec.dump(), now_ms, turkish_sort_key(name), search_key_of(rec), id, account_id)
      .run();
  if (c.changes() == 0) return false;
  index_contact(c, account_id, id, rec);
  return true;
}

void set_contact_groups(Conn& c, const std::string& account_id, const std::string& id, const std::vector<std::string>& groups) {
  for (auto& g : groups)
    if (!group_exists(c, account_id, g)) throw ApiError(400, "group_not_found", "Grup bulunamadı.", "Group not found.");
  c.prepare("DELETE FROM contact_group_members WHERE contact_id = ?").args(id).run();
  for (auto& g : groups)
    c.prepare("INSERT OR IGNORE INTO contact_group_members(group_id, contact_id) VALUES (?,?)").args(g, id).run();
}

std::optional<json> contact_by_id(Conn& c, const std::string& account_id, const std::string& id) {
  auto s = c.prepare("SELECT id, display_name, source, json, created_at, updated_at FROM contacts WHERE id = ? AND account_id = ?");
  s.args(id, account_id);
  if (!s.step()) return std::nullopt;
  return contact_row(c, s);
}

void fill_contact_keys(Db& db, const std::string& account_id) {
  bool missing = db.read([&](Conn& c) {
    auto s = c.prepare("SELECT 1 FROM contacts WHERE account_id = ? AND sort_key = '' LIMIT 1");
    s.args(account_id);
    return s.step();
  });
  if (!missing) return;
  db.write([&](Conn& c) {
    std::vector<std::pair<std::string, json>> rows;
    auto s = c.prepare("SELECT id, json FROM contacts WHERE account_id = ? AND sort_key = '' LIMIT 100000");
    s.args(account_id);
    while (s.step()) rows.emplace_back(s.text(0), json::parse(s.text(1), nullptr, false));
    for (auto& [id, rec] : rows) {
      if (!rec.is_object()) rec = json::object();
      std::string name = contact_display_name(rec);
      c.prepare("UPDATE contacts SET sort_key = ?, search_key = ? WHERE id = ?")
          .args(turkish_sort_key(name), search_key_of(rec), id)
          .run();
    }
  });
}

json list_contacts(Conn& c, const std::string& account_id, const std::string& q, const std::string& group, int64_t offset,
                   int64_t limit) {
  std::string fq = fold_turkish(trim(q));
  json items = json::array();
  auto s = c.prepare(
      "SELECT c.id, c.display_name, c.source, c.json, c.created_at, c.updated_at FROM contacts c "
      "WHERE c.account_id = ?1 AND (?2 = '' OR instr(c.search_key, ?2) > 0) AND "
      "(?3 = '' OR (?3 = 'none' AND NOT EXISTS (SELECT 1 FROM contact_group_members m WHERE m.contact_id = c.id)) OR "
      "EXISTS (SELECT 1 FROM contact_group_members m WHERE m.contact_id = c.id AND m.group_id = ?3)) "
      "ORDER BY c.sort_key, c.id LIMIT ?4 OFFSET ?5");
  s.args(account_id, fq, group, limit, offset);
  while (s.step()) items.push_back(contact_row(c, s));
  auto t = c.prepare(
      "SELECT count(*) FROM contacts c "
      "WHERE c.account_id = ?1 AND (?2 = '' OR instr(c.search_key, ?2) > 0) AND "
      "(?3 = '' OR (?3 = 'none' AND NOT EXISTS (SELECT 1 FROM contact_group_members m WHERE m.contact_id = c.id)) OR "
      "EXISTS (SELECT 1 FROM contact_group_members m WHERE m.contact_id = c.id AND m.group_id = ?3))");
  t.args(account_id, fq, group);
  t.step();
  return {{"items", items}, {"total", t.i64(0)}, {"count", contact_count(c, account_id)}, {"offset", offset}};
}

json list_groups(Conn& c, const std::string& account_id) {
  json out = json::array();
  auto s = c.prepare(
      "SELECT g.id, g.name, (SELECT count(*) FROM contact_group_members m WHERE m.group_id = g.id) FROM contact_groups g "
      "WHERE g.account_id = ? ORDER BY g.name, g.id LIMIT 200");
  s.args(account_id);
  while (s.step()) out.push_back({{"id", s.text(0)}, {"name", s.text(1)}, {"count", s.i64(2)}});
  return out;
}

bool group_exists(Conn& c, const std::string& account_id, const std::string& id) {
  auto s = c.prepare("SELECT 1 FROM contact_groups WHERE id = ? AND account_id = ?");
  s.args(id, account_id);
  return s.step();
}

std::string check_group_name(const json& body) {
  std::string name = text_field(body, "name", 80);
  if (name.empty()) throw bad_input("Grup adı boş olamaz.", "The group name cannot be empty.");
  return name;
}

std::string create_group(Conn& c, const std::string& account_id, const std::string& name, int64_t now_ms) {
  auto n = c.prepare("SELECT count(*) FROM contact_groups WHERE account_id = ?");
  n.args(account_id);
  n.step();
  if (n.i64(0) >= static_cast<int64_t>(kMaxGroups))
    throw ApiError(409, "group_limit", "En çok " + std::to_string(kMaxGroups) + " grup oluşturulabilir.",
                   "At most " + std::to_string(kMaxGroups) + " groups can be made.");
  std::string id = new_id('g');
  c.prepare("INSERT INTO contact_groups(id, account_id, name, created_at, updated_at) VALUES (?,?,?,?,?)")
      .args(id, account_id, name, now_ms, now_ms)
      .run();
  return id;
}

json change_members(Conn& c, const std::string& account_id, const std::string& group_id, const std::vector<std::string>& add,
                    const std::vector<std::string>& remove) {
  int64_t added = 0, removed = 0;
  for (auto& id : add) {
    c.prepare(
         "INSERT OR IGNORE INTO contact_group_members(group_id, contact_id) "
         "SELECT ?, id FROM contacts WHERE id = ? AND account_id = ?")
        .args(group_id, id, account_id)
        .run();
    added += c.changes();
  }
  for (auto& id : remove) {
    c.prepare("DELETE FROM contact_group_members WHERE group_id = ? AND contact_id = ?").args(group_id, id).run();
    removed += c.changes();
  }
  return {{"added", added}, {"removed", removed}};
}

json import_contacts(Conn& c, const std::string& account_id, std::string_view bytes, const std::string& group_id, bool dry_run,
                     int64_t now_ms) {
  // A vCard file starts with BEGIN:VCARD (after a byte order mark or blank lines); anything
  // else is read as a CSV table.
  std::string text;
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") text = text_to_utf8(bytes);
  else text = std::string(bytes);
  std::string head = lower_ascii(trim(std::string_view(text).substr(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0, 200)));
  bool vcard = head.rfind("begin:vcard", 0) == 0;
  ContactFile file = vcard ? parse_vcards(text) : parse_contacts_csv(text);

  std::map<std::string, std::string> groups_by_name;  // folded name → id
  auto g = c.prepare("SELECT id, name FROM contact_groups WHERE account_id = ? LIMIT 200");
  g.args(account_id);
  while (g.step()) groups_by_name[fold_turkish(g.text(1))] = g.text(0);
  std::set<std::string> new_groups;

  int64_t have = contact_count(c, account_id), added = 0, duplicates = 0;
  bool limit_reached = false;
  std::set<std::string> seen_addresses, seen_names;
  json sample = json::array();
  for (auto& pc : file.contacts) {
    json rec = contact_record(pc);
    auto addrs = addresses_of(rec);
    std::string name_key = fold_turkish(contact_display_name(rec));
    bool dup = contact_known(c, account_id, rec);
    for (auto& a : addrs) dup = dup || seen_addresses.count(a) > 0;
    if (addrs.empty()) dup = dup || seen_names.count(name_key) > 0;
    for (auto& a : addrs) seen_addresses.insert(a);
    if (addrs.empty()) seen_names.insert(name_key);
    if (dup) {
      ++duplicates;
      continue;
    }
    if (have + added >= static_cast<int64_t>(kMaxContacts)) {
      limit_reached = true;
      continue;
    }
    if (sample.size() < 3) sample.push_back(contact_display_name(rec));
    ++added;
    std::vector<std::string> member_of;
    for (auto& cat : pc.categories) {
      std::string key = fold_turkish(cat);
      auto it = groups_by_name.find(key);
      if (it == groups_by_name.end()) {
        if (groups_by_name.size() >= kMaxGroups) continue;
        new_groups.insert(key);
        it = groups_by_name.emplace(key, dry_run ? "" : create_group(c, account_id, cat, now_ms)).first;
      }
      if (!it->second.empty()) member_of.push_back(it->second);
    }
    if (dry_run) continue;
    std::string id = insert_contact(c, account_id, rec, "import", now_ms);
    if (!group_id.empty()) member_of.push_back(group_id);
    for (auto& gid : member_of)
      c.prepare("INSERT OR IGNORE INTO contact_group_members(group_id, contact_id) VALUES (?,?)").args(gid, id).run();
  }
  return {{"found", file.contacts.size()},
          {"format", vcard ? "vcard" : "csv"},
          {"added", added},
          {"duplicates", duplicates},
          {"invalid", file.invalid},
          {"groupsCreated", new_groups.size()},
          {"sample", sample},
          {"limitReached", limit_reached},
          {"truncated", file.truncated}};
}

json export_contacts(Conn& c, const std::string& account_id, const ExportRequest& r) {
  std::map<std::string, std::string> group_names;
  auto g = c.prepare("SELECT id, name FROM contact_groups WHERE account_id = ? LIMIT 200");
  g.args(account_id);
  while (g.step()) group_names[g.text(0)] = g.text(1);

  std::vector<std::pair<json, std::vector<std::string>>> contacts;
  auto take = [&](const json& full) {
    std::vector<std::string> names;
    for (auto& gid : full["groups"])
      if (auto it = group_names.find(gid.get<std::string>()); it != group_names.end()) names.push_back(it->second);
    contacts.emplace_back(full, names);
  };
  if (r.ids) {
    for (auto& id : *r.ids)
      if (auto full = contact_by_id(c, account_id, id)) take(*full);
  } else {
    json page = list_contacts(c, account_id, "", r.group, 0, static_cast<int64_t>(kMaxContacts));
    for (auto& full : page["items"]) take(full);
  }
  std::string content, filename, mime;
  if (r.format == "vcard") {
    for (auto& [rec, names] : contacts) content += write_vcard(rec, names);
    filename = "kisiler.vcf";
    mime = "text/vcard";
  } else {
    content = write_contacts_csv(contacts, r.style == "outlook" ? CsvStyle::outlook : CsvStyle::google);
    filename = r.style == "outlook" ? "kisiler-outlook.csv" : "kisiler-google.csv";
    mime = "text/csv";
  }
  return {{"filename", filename}, {"content", content}, {"mime", mime}, {"count", contacts.size()}};
}

}  // namespace ov
