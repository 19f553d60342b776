#include "contacts/csv.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

bool phone_like(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char ch : s)
    if (!std::isdigit(ch) && !std::strchr(" ()-./", ch)) return false;
  return true;
}

// A spreadsheet runs a cell that starts with = or @ (or + and - before anything but a phone
// number) as a formula; such a value is written after an apostrophe, which reading removes.
bool formula_like(std::string_view v) {
  if (v.empty()) return false;
  char c = v[0];
  if (c == '=' || c == '@' || c == '\t' || c == '\r') return true;
  return (c == '+' || c == '-') && v.size() > 1 && !phone_like(v.substr(1));
}

std::string unprotect(std::string v) {
  if (v.size() > 1 && v[0] == '\'' && formula_like(std::string_view(v).substr(1))) v.erase(0, 1);
  return v;
}


// Birthdays as address books write them: 1985-04-12, --04-12, 4/12/1985 (month first, as
// Outlook writes) and 12.04.1985 (day first). Outlook's 0/0/00 means none.
std::string birthday_of(const std::string& v) {
  auto num = [](const std::string& s) -> int {
    if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) return -1;
    return std::stoi(s);
  };
  auto fmt = [](int y, int m, int d) -> std::string {
    if (m < 1 || m > 12 || d < 1 || d > 31) return "";
    char b[16];
    if (y <= 0) std::snprintf(b, sizeof b, "--%02d-%02d", m, d);
    else if (y >= 1000 && y <= 9999) std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    else return "";
    return b;
  };
  std::string t = trim(v);
  if (t.rfind("--", 0) == 0) {
    auto p = split(t.substr(2), '-');
    if (p.size() == 2) return fmt(0, num(p[0]), num(p[1]));
    if (t.size() == 6) return fmt(0, num(t.substr(2, 2)), num(t.substr(4, 2)));
    return "";
  }
  if (auto p = split(t.substr(0, 10), '-'); p.size() == 3 && p[0].size() == 4) return fmt(num(p[0]), num(p[1]), num(p[2]));
  if (auto p = split(t, '/'); p.size() == 3) return fmt(num(p[2]), num(p[0]), num(p[1]));
  if (auto p = split(t, '.'); p.size() == 3) return fmt(num(p[2]), num(p[1]), num(p[0]));
  return "";
}

// What a column holds. Numbered columns ("E-mail 2 - Value") and fixed ones ("Home Phone",
// "Business City") both name an entry (key) and a part of it.
enum class Kind { none, display, first, middle, last, nickname, birthday, notes, categories, org, dept, title, email, phone, address, url };

struct Column {
  Kind kind = Kind::none;
  std::string key;    // which entry of a list kind
  std::string part;   // value, type, street, city, region, postcode, country
  std::string label;  // the label a fixed column implies
};

Column column_of(const std::string& header) {
  std::string h = fold_turkish(trim(header));
  static const std::map<std::string, Kind> kSimple = {
      {"name", Kind::display},          {"display name", Kind::display},   {"full name", Kind::display},
      {"ad soyad", Kind::display},      {"gorunen ad", Kind::display},     {"given name", Kind::first},
      {"first name", Kind::first},      {"ad", Kind::first},               {"additional name", Kind::middle},
      {"middle name", Kind::middle},    {"family name", Kind::last},       {"last name", Kind::last},
      {"soyad", Kind::last},            {"nickname", Kind::nickname},      {"takma ad", Kind::nickname},
      {"birthday", Kind::birthday},     {"dogum gunu", Kind::birthday},    {"notes", Kind::notes},
      {"note", Kind::notes},            {"not", Kind::notes},              {"notlar", Kind::notes},
      {"group membership", Kind::categories}, {"labels", Kind::categories}, {"categories", Kind::categories},
      {"gruplar", Kind::categories},    {"company", Kind::org},            {"organization", Kind::org},
      {"organization name", Kind::org}, {"kurum", Kind::org},              {"sirket", Kind::org},
      {"department", Kind::dept},       {"organization department", Kind::dept}, {"bolum", Kind::dept},
      {"job title", Kind::title},       {"organization title", Kind::title}, {"unvan", Kind::title},
  };
  if (auto it = kSimple.find(h); it != kSimple.end()) return {it->second, "", "", ""};
  static const std::map<std::string, std::pair<Kind, const char*>> kFixed = {
      {"e-mail address", {Kind::email, ""}}, {"e-mail 2 address", {Kind::email, ""}}, {"e-mail 3 address", {Kind::email, ""}},
      {"email", {Kind::email, ""}},          {"e-mail", {Kind::email, ""}},           {"e-posta", {Kind::email, ""}},
      {"eposta", {Kind::email, ""}},         {"home phone", {Kind::phone, "home"}},   {"home phone 2", {Kind::phone, "home"}},
      {"business phone", {Kind::phone, "work"}}, {"business phone 2", {Kind::phone, "work"}},
      {"mobile phone", {Kind::phone, "mobile"}}, {"mobile", {Kind::phone, "mobile"}}, {"cep telefonu", {Kind::phone, "mobile"}},
      {"other phone", {Kind::phone, "other"}}, {"primary phone", {Kind::phone, "main"}},
      {"company main phone", {Kind::phone, "main"}}, {"pager", {Kind::phone, "pager"}},
      {"business fax", {Kind::phone, "fax"}}, {"home fax", {Kind::phone, "fax"}}, {"other fax", {Kind::phone, "fax"}},
      {"phone", {Kind::phone, ""}},          {"telefon", {Kind::phone, ""}},          {"web page", {Kind::url, ""}},
      {"personal web page", {Kind::url, "home"}}, {"website", {Kind::url, ""}},      {"web", {Kind::url, ""}},
  };
  if (auto it = kFixed.find(h); it != kFixed.end()) return {it->second.first, h, "value", it->second.second};
  // Outlook's addresses: "<Home|Business|Other> <Street|Street 2|City|State|Postal Code|Country/Region>".
  for (auto [prefix, label] : {std::pair<const char*, const char*>{"home ", "home"}, {"business ", "work"}, {"other ", "other"}}) {
    if (h.rfind(prefix, 0) != 0) continue;
    std::string rest = h.substr(std::strlen(prefix));
    static const std::map<std::string, const char*> kParts = {
        {"street", "street"}, {"street 2", "street"}, {"street 3", "street"}, {"city", "city"}, {"state", "region"},
        {"postal code", "postcode"}, {"country/region", "country"}, {"country", "country"}};
    if (auto it = kParts.find(rest); it != kParts.end()) return {Kind::address, label, it->second, label};
  }
  // Google's numbered columns: "<E-mail|Phone|Address|Website|Organization> <n> - <part>".
  auto dash = h.find(" - ");
  if (dash == std::string::npos) return {};
  std::string left = h.substr(0, dash), part = h.substr(dash + 3);
  auto sp = left.rfind(' ');
  if (sp == std::string::npos) return {};
  std::string base = left.substr(0, sp), n = left.substr(sp + 1);
  if (n.empty() || !std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
  if (part == "label") part = "type";
  if (base == "organization") {
    if (n != "1") return {};
    if (part == "name") return {Kind::org, "", "", ""};
    if (part == "title") return {Kind::title, "", "", ""};
    if (part == "department") return {Kind::dept, "", "", ""};
    return {};
  }
  static const std::map<std::string, Kind> kLists = {
      {"e-mail", Kind::email}, {"email", Kind::email}, {"phone", Kind::phone}, {"address", Kind::address}, {"website", Kind::url}};
  auto it = kLists.find(base);
  if (it == kLists.end()) return {};
  static const std::map<std::string, const char*> kAddrParts = {
      {"type", "type"}, {"street", "street"}, {"city", "city"}, {"region", "region"}, {"postal code", "postcode"}, {"country", "country"}};
  if (it->second == Kind::address) {
    auto p = kAddrParts.find(part);
    if (p == kAddrParts.end()) return {};
    return {Kind::address, "n" + n, p->second, ""};
  }
  if (part != "value" && part != "type") return {};
  return {it->second, "n" + n, part, ""};
}

struct Entry {
  std::string label, value;
  PostalAddress addr;
};

std::vector<std::string> multi(const std::string& v) {
  // Google joins several values of one cell with " ::: ".
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t at = v.find(" ::: ", pos);
    out.push_back(trim(v.substr(pos, at == std::string::npos ? std::string::npos : at - pos)));
    if (at == std::string::npos) break;
    pos = at + 5;
  }
  return out;
}

ParsedContact contact_of(const std::vector<Column>& cols, const std::vector<std::string>& row) {
  ParsedContact c;
  std::string middle;
  // Entries of the list kinds in the order their first column comes.
  std::map<std::pair<Kind, std::string>, Entry> entries;
  std::vector<std::pair<Kind, std::string>> order;
  for (size_t i = 0; i < cols.size() && i < row.size(); ++i) {
    const Column& col = cols[i];
    std::string v = unprotect(trim(row[i]));
    if (col.kind == Kind::none || v.empty()) continue;
    switch (col.kind) {
      case Kind::display: c.display_name = clean_value(v, 120); break;
      case Kind::first: c.first_name = clean_value(v, 120); break;
      case Kind::middle: middle = clean_value(v, 120); break;
      case Kind::last: c.last_name = clean_value(v, 120); break;
      case Kind::nickname: c.nickname = clean_value(v, 120); break;
      case Kind::birthday: c.birthday = birthday_of(v); break;
      case Kind::notes: c.notes = clean_value(v, 4000); break;
      case Kind::org: c.organization = clean_value(v, 200); break;
      case Kind::dept: c.department = clean_value(v, 200); break;
      case Kind::title: c.job_title = clean_value(v, 200); break;
      case Kind::categories: {
        std::vector<std::string> names = multi(v);
        if (names.size() == 1) names = split(v, ';');
        for (auto& n : names) {
          std::string g = clean_value(n, 80);
          if (g.empty() || g[0] == '*' || c.categories.size() >= 20) continue;  // Google's "* myContacts"
          if (std::find(c.categories.begin(), c.categories.end(), g) == c.categories.end()) c.categories.push_back(g);
        }
        break;
      }
      default: {
        auto k = std::make_pair(col.kind, col.key);
        if (!entries.count(k)) order.push_back(k);
        Entry& e = entries[k];
        if (!col.label.empty()) e.label = col.label;
        if (col.part == "type") e.label = label_word(v, col.kind == Kind::phone);
        else if (col.part == "value") e.value = e.value.empty() ? v : e.value + " ::: " + v;
        else if (col.part == "street") e.addr.street = clean_value(e.addr.street + " " + v, 200);
        else if (col.part == "city") e.addr.city = clean_value(v, 200);
        else if (col.part == "region") e.addr.region = clean_value(v, 200);
        else if (col.part == "postcode") e.addr.postcode = clean_value(v, 20);
        else if (col.part == "country") e.addr.country = clean_value(v, 200);
      }
    }
  }
  if (!middle.empty()) c.first_name = clean_value(c.first_name + " " + middle, 120);
  for (auto& k : order) {
    Entry& e = entries[k];
    if (k.first == Kind::address) {
      e.addr.label = e.label;
      if (!(e.addr.street + e.addr.city + e.addr.region + e.addr.postcode + e.addr.country).empty() && c.addresses.size() < 5)
        c.addresses.push_back(e.addr);
      continue;
    }
    for (auto& v : multi(e.value)) {
      if (v.empty()) continue;
      if (k.first == Kind::email && c.emails.size() < 20) c.emails.push_back({e.label, clean_value(v, 320)});
      if (k.first == Kind::phone && c.phones.size() < 20) c.phones.push_back({e.label, clean_value(v, 40)});
      if (k.first == Kind::url && c.urls.size() < 10) c.urls.push_back({e.label, clean_value(v, 500)});
    }
  }
  return c;
}


std::vector<std::pair<std::string, std::string>> entries_of(const json& rec, const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  if (auto it = rec.find(key); it != rec.end() && it->is_array())
    for (auto& e : *it)
      if (e.is_object() && !text_of(e, "value").empty()) out.emplace_back(text_of(e, "label"), text_of(e, "value"));
  return out;
}

std::string google_type(const std::string& label) {
  static const std::map<std::string, std::string> kNames = {{"work", "Work"}, {"home", "Home"}, {"mobile", "Mobile"},
                                                            {"fax", "Fax"},   {"pager", "Pager"}, {"main", "Main"},
                                                            {"other", "Other"}};
  auto it = kNames.find(label);
  return it != kNames.end() ? it->second : label;
}

void write_row(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csv_field(cells[i]);
  out += "\r\n";
}

std::string google_csv(const std::vector<std::pair<json, std::vector<std::string>>>& contacts) {
  size_t ne = 1, np = 1, na = 1, nu = 1;
  for (auto& [rec, _] : contacts) {
    ne = std::max(ne, entries_of(rec, "emails").size());
    np = std::max(np, entries_of(rec, "phones").size());
    nu = std::max(nu, entries_of(rec, "urls").size());
    if (auto it = rec.find("addresses"); it != rec.end() && it->is_array()) na = std::max(na, it->size());
  }
  std::vector<std::string> head = {"Name", "Given Name", "Additional Name", "Family Name", "Nickname", "Birthday", "Notes", "Group Membership"};
  auto numbered = [&](const char* base, size_t n, std::initializer_list<const char*> parts) {
    for (size_t i = 1; i <= n; ++i)
      for (auto* p : parts) head.push_back(std::string(base) + " " + std::to_string(i) + " - " + p);
  };
  numbered("E-mail", ne, {"Type", "Value"});
  numbered("Phone", np, {"Type", "Value"});
  numbered("Address", na, {"Type", "Street", "City", "Region", "Postal Code", "Country"});
  head.insert(head.end(), {"Organization 1 - Name", "Organization 1 - Title", "Organization 1 - Department"});
  numbered("Website", nu, {"Type", "Value"});
  std::string out;
  write_row(out, head);
  for (auto& [rec, groups] : contacts) {
    std::string membership = "* myContacts";
    for (auto& g : groups) membership += " ::: " + g;
    std::vector<std::string> row = {text_of(rec, "displayName"), text_of(rec, "firstName"), "", text_of(rec, "lastName"),
                                    text_of(rec, "nickname"),    text_of(rec, "birthday"),  text_of(rec, "notes"), membership};
    auto list = [&](const char* key, size_t n) {
      auto e = entries_of(rec, key);
      for (size_t i = 0; i < n; ++i) {
        row.push_back(i < e.size() ? google_type(e[i].first) : "");
        row.push_back(i < e.size() ? e[i].second : "");
      }
    };
    list("emails", ne);
    list("phones", np);
    json addrs = rec.contains("addresses") && rec["addresses"].is_array() ? rec["addresses"] : json::array();
    for (size_t i = 0; i < na; ++i) {
      json a = i < addrs.size() && addrs[i].is_object() ? addrs[i] : json::object();
      for (auto* k : {"label", "street", "city", "region", "postcode", "country"})
        row.push_back(std::string(k) == "label" ? google_type(text_of(a, k)) : text_of(a, k));
    }
    row.insert(row.end(), {text_of(rec, "organization"), text_of(rec, "jobTitle"), text_of(rec, "department")});
    list("urls", nu);
    write_row(out, row);
  }
  return out;
}

std::string outlook_csv(const std::vector<std::pair<json, std::vector<std::string>>>& contacts) {
  static const std::vector<std::pair<const char*, const char*>> kPhones = {
      {"Home Phone", "home"}, {"Home Phone 2", "home"}, {"Business Phone", "work"}, {"Business Phone 2", "work"},
      {"Mobile Phone", "mobile"}, {"Primary Phone", "main"}, {"Pager", "pager"}, {"Business Fax", "fax"}, {"Other Phone", ""}};
  static const std::vector<std::pair<const char*, const char*>> kAddr = {{"Business", "work"}, {"Home", "home"}, {"Other", ""}};
  std::vector<std::string> head = {"First Name", "Middle Name", "Last Name", "Nickname", "E-mail Address", "E-mail 2 Address", "E-mail 3 Address"};
  for (auto& [h, _] : kPhones) head.push_back(h);
  head.insert(head.end(), {"Company", "Department", "Job Title"});
  for (auto& [a, _] : kAddr)
    for (auto* p : {" Street", " City", " State", " Postal Code", " Country/Region"}) head.push_back(std::string(a) + p);
  head.insert(head.end(), {"Web Page", "Personal Web Page", "Birthday", "Notes", "Categories"});
  // The UTF-8 byte order mark tells spreadsheet programs the file is not in the local code page.
  std::string out = "\xEF\xBB\xBF";
  write_row(out, head);
  for (auto& [rec, groups] : contacts) {
    std::string first = text_of(rec, "firstName"), last = text_of(rec, "lastName");
    // Outlook has no display-name column; a contact known only by one keeps it as its first name.
    if (first.empty() && last.empty()) first = text_of(rec, "displayName");
    std::vector<std::string> row = {first, "", last, text_of(rec, "nickname")};
    auto emails = entries_of(rec, "emails");
    for (size_t i = 0; i < 3; ++i) row.push_back(i < emails.size() ? emails[i].second : "");
    std::vector<std::string> phones(kPhones.size());
    for (auto& [label, value] : entries_of(rec, "phones")) {
      bool placed = false;
      for (size_t i = 0; i < kPhones.size() && !placed; ++i)
        if (phones[i].empty() && label == kPhones[i].second) phones[i] = value, placed = true;
      if (!placed && phones.back().empty()) phones.back() = value;
    }
    row.insert(row.end(), phones.begin(), phones.end());
    row.insert(row.end(), {text_of(rec, "organization"), text_of(rec, "department"), text_of(rec, "jobTitle")});
    std::vector<json> slots(kAddr.size(), json::object());
    if (auto it = rec.find("addresses"); it != rec.end() && it->is_array())
      for (auto& a : *it) {
        if (!a.is_object()) continue;
        size_t slot = kAddr.size() - 1;
        for (size_t i = 0; i < kAddr.size(); ++i)
          if (text_of(a, "label") == kAddr[i].second) slot = i;
        if (slots[slot].empty()) slots[slot] = a;
      }
    for (auto& a : slots)
      for (auto* k : {"street", "city", "region", "postcode", "country"}) row.push_back(text_of(a, k));
    std::string web, personal;
    for (auto& [label, value] : entries_of(rec, "urls")) {
      if (label == "home" && personal.empty()) personal = value;
      else if (web.empty()) web = value;
    }
    std::string bday = text_of(rec, "birthday"), outlook_bday;
    // Outlook writes month/day/year and has no form for a birthday without a year.
    if (bday.size() == 10 && bday[4] == '-')
      outlook_bday = std::to_string(std::stoi(bday.substr(5, 2))) + "/" + std::to_string(std::stoi(bday.substr(8, 2))) + "/" + bday.substr(0, 4);
    std::string cats;
    for (auto& g : groups) cats += (cats.empty() ? "" : ";") + g;
    row.insert(row.end(), {web, personal, outlook_bday, text_of(rec, "notes"), cats});
    write_row(out, row);
  }
  return out;
}

}  // namespace

std::string csv_field(std::string_view v) {
  std::string s(v);
  if (formula_like(s)) s = "'" + s;
  bool quote = s.find_first_of(",;\t\"\r\n") != std::string::npos || (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char ch : s) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

char guess_separator(std::string_view text) {
  size_t counts[3] = {0, 0, 0};
  const char seps[3] = {',', ';', '\t'};
  bool quoted = false;
  for (char ch : text) {
    if (ch == '"') quoted = !quoted;
    if (!quoted && (ch == '\n' || ch == '\r')) break;
    for (int i = 0; i < 3; ++i)
      if (!quoted && ch == seps[i]) ++counts[i];
  }
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (counts[i] > counts[best]) best = i;
  return seps[best];
}

CsvTable read_csv(std::string_view text, char sep, size_t max_rows) {
  CsvTable t;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  auto end_cell = [&] {
    if (row.size() < kMaxCsvColumns) row.push_back(std::move(cell));
    else t.cut = true;
    cell.clear();
  };
  auto end_row = [&] {
    end_cell();
    bool blank = row.size() == 1 && row[0].empty();
    if (!blank) t.rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  auto put = [&](char ch) {
    if (cell.size() < kMaxCsvFieldBytes) cell += ch;
    else t.cut = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (t.rows.size() >= max_rows) {
      t.truncated = true;
      return t;
    }
    char ch = text[i];
    any = true;
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') put('"'), ++i;
      else if (ch == '"') quoted = false;
      else put(ch);
    } else if (ch == '"' && cell.empty()) {
      quoted = true;
    } else if (ch == sep) {
      end_cell();
    } else if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else if (ch != '\0') {
      put(ch);
    }
  }
  // A quote left open runs to the end of the file; the row it began is kept as it is.
  if (any && t.rows.size() < max_rows) end_row();
  else if (any) t.truncated = true;
  return t;
}

ContactFile parse_contacts_csv(std::string_view bytes) {
  ContactFile out;
  if (bytes.size() > kMaxContactFileBytes) {
    bytes = bytes.substr(0, kMaxContactFileBytes);
    out.truncated = true;
  }
  std::string text = text_to_utf8(bytes);
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  CsvTable t = read_csv(body, guess_separator(body), kMaxFileContacts + 1);
  out.truncated = out.truncated || t.truncated;
  out.cut = t.cut;
  if (t.rows.empty()) return out;
  std::vector<Column> cols;
  for (auto& h : t.rows[0]) cols.push_back(column_of(h));
  for (size_t r = 1; r < t.rows.size(); ++r) {
    ParsedContact c = contact_of(cols, t.rows[r]);
    if (has_content(c)) out.contacts.push_back(std::move(c));
    else ++out.invalid;
  }
  return out;
}

std::string write_contacts_csv(const std::vector<std::pair<json, std::vector<std::string>>>& contacts, CsvStyle style) {
  return style == CsvStyle::google ? google_csv(contacts) : outlook_csv(contacts);
}

}  // namespace ov
