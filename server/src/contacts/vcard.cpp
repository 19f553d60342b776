#include "contacts/vcard.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

#include "util/text.h"

namespace ov {

namespace {


struct Property {
  std::string name;  // upper case, without its group
  std::vector<std::pair<std::string, std::string>> params;  // name upper case; bare 2.1 types as TYPE
  std::string value;                                         // still escaped

  bool has_param(const std::string& key, const std::string& v) const {
    for (auto& [k, pv] : params)
      if (k == key)
        for (auto& part : split(upper_ascii(pv), ','))
          if (trim(part) == v) return true;
    return false;
  }
  std::string param(const std::string& key) const {
    for (auto& [k, v] : params)
      if (k == key) return v;
    return "";
  }
  bool quoted_printable() const { return has_param("ENCODING", "QUOTED-PRINTABLE"); }
};

// Splits at `sep` outside double quotes.
std::vector<std::string> split_unquoted(std::string_view s, char sep) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char ch : s) {
    if (ch == '"') quoted = !quoted;
    if (ch == sep && !quoted) out.emplace_back();
    else out.back() += ch;
  }
  return out;
}

std::optional<Property> read_property(std::string_view line) {
  size_t colon = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string_view::npos) return std::nullopt;
  auto head = split_unquoted(line.substr(0, colon), ';');
  Property p;
  p.name = upper_ascii(trim(head[0]));
  if (auto dot = p.name.rfind('.'); dot != std::string::npos) p.name = p.name.substr(dot + 1);
  for (size_t i = 1; i < head.size(); ++i) {
    std::string h = trim(head[i]);
    auto eq = h.find('=');
    std::string k = eq == std::string::npos ? "" : upper_ascii(trim(h.substr(0, eq)));
    std::string v = eq == std::string::npos ? h : trim(h.substr(eq + 1));
    v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
    // vCard 2.1 writes "TEL;CELL;QUOTED-PRINTABLE:" with bare parameter values.
    if (k.empty()) {
      std::string u = upper_ascii(v);
      k = u == "QUOTED-PRINTABLE" || u == "BASE64" || u == "8BIT" || u == "7BIT" ? "ENCODING" : "TYPE";
    }
    p.params.emplace_back(k, v);
  }
  p.value = std::string(line.substr(colon + 1));
  return p;
}

std::string qp_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (s[i] == '=' && i + 1 == s.size()) {
      // a soft line break left at the very end
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' || n == 'N' ? '\n' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Parts of a value split at unescaped separators: the components of N, ORG and ADR (';'),
// the list of CATEGORIES (',').
std::vector<std::string> components_at(std::string_view s, char sep) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out.back() += s.substr(i, 2);
      ++i;
    } else if (s[i] == sep) {
      out.emplace_back();
    } else {
      out.back() += s[i];
    }
  }
  return out;
}

std::vector<std::string> components(std::string_view s) { return components_at(s, ';'); }


std::string decoded(const Property& p) {
  std::string raw = p.quoted_printable() ? qp_decode(p.value) : p.value;
  return text_to_utf8(raw, p.param("CHARSET"));
}

std::string prop_text(const Property& p, size_t max_chars) { return clean_value(unescape(decoded(p)), max_chars); }

// The label of a property: the first TYPE value that names one (2.1's bare types count as
// TYPE; INTERNET, PREF, VOICE and the like say nothing about the place).
std::string label_of(const Property& p, bool phone) {
  static const char* kSilent[] = {"INTERNET", "PREF", "VOICE", "TEXT", "MSG", "X400", "X-INTERNET", "UTF-8"};
  std::string best;
  for (auto& [k, pv] : p.params) {
    if (k != "TYPE") continue;
    for (auto& part : split(pv, ',')) {
      std::string t = trim(part), u = upper_ascii(t);
      if (t.empty() || std::find(std::begin(kSilent), std::end(kSilent), u) != std::end(kSilent)) continue;
      if (u.rfind("X-", 0) == 0 && u != "X-MOBILE") continue;
      std::string l = label_word(t, phone);
      // A phone's kind (mobile, fax) says more than its place (work, home).
      if (best.empty() || (phone && (l == "mobile" || l == "fax" || l == "pager"))) best = l;
    }
  }
  return best;
}

std::string birthday_of(const std::string& v) {
  std::string digits;
  for (char ch : v) {
    if (ch == 'T') break;
    if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
  }
  if (v.rfind("--", 0) == 0 && digits.size() >= 4) return "--" + digits.substr(0, 2) + "-" + digits.substr(2, 2);
  if (digits.size() >= 8) return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
  return "";
}

void apply(ParsedContact& c, const Property& p) {
  const std::string& n = p.name;
  if (n == "FN") c.display_name = prop_text(p, 120);
  else if (n == "N") {
    auto parts = components(decoded(p));
    c.last_name = clean_value(unescape(parts[0]), 120);
    if (parts.size() > 1) c.first_name = clean_value(unescape(parts[1]), 120);
    if (parts.size() > 2 && !trim(parts[2]).empty()) c.first_name = clean_value(c.first_name + " " + unescape(parts[2]), 120);
  } else if (n == "NICKNAME") c.nickname = clean_value(split(prop_text(p, 400), ',')[0], 120);
  else if (n == "ORG") {
    auto parts = components(decoded(p));
    c.organization = clean_value(unescape(parts[0]), 200);
    if (parts.size() > 1) c.department = clean_value(unescape(parts[1]), 200);
  } else if (n == "TITLE") c.job_title = prop_text(p, 200);
  else if (n == "EMAIL" && c.emails.size() < 20) {
    std::string v = prop_text(p, 320);
    if (v.rfind("mailto:", 0) == 0) v = v.substr(7);
    if (!v.empty()) c.emails.push_back({label_of(p, false), v});
  } else if (n == "TEL" && c.phones.size() < 20) {
    std::string v = prop_text(p, 60);
    if (v.rfind("tel:", 0) == 0) v = v.substr(4);
    v = utf8_truncate(v, 40);
    if (!v.empty()) c.phones.push_back({label_of(p, true), v});
  } else if (n == "URL" && c.urls.size() < 10) {
    std::string v = prop_text(p, 500);
    if (!v.empty()) c.urls.push_back({label_of(p, false), v});
  } else if (n == "ADR" && c.addresses.size() < 5) {
    auto parts = components(decoded(p));
    parts.resize(7);
    auto part = [&](size_t i, size_t max) { return clean_value(unescape(parts[i]), max); };
    std::string street = clean_value(part(1, 200) + " " + part(2, 200), 200);
    PostalAddress a{label_of(p, false), street, part(3, 200), part(4, 200), part(5, 20), part(6, 200)};
    if (!(a.street + a.city + a.region + a.postcode + a.country).empty()) c.addresses.push_back(a);
  } else if (n == "BDAY") c.birthday = birthday_of(prop_text(p, 40));
  else if (n == "NOTE") c.notes = prop_text(p, 4000);
  else if (n == "CATEGORIES")
    for (auto& part : components_at(decoded(p), ','))
      if (auto name = clean_value(unescape(part), 80); !name.empty() && c.categories.size() < 20) c.categories.push_back(name);
}

// A quoted-printable value whose line ends in a soft break.
bool ends_quoted_printable(const std::string& line) {
  if (line.empty() || line.back() != '=') return false;
  return upper_ascii(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
}

}  // namespace

ContactFile parse_vcards(std::string_view text) {
  ContactFile out;
  if (text.size() > kMaxContactFileBytes) {
    text = text.substr(0, kMaxContactFileBytes);
    out.truncated = true;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  // Logical lines: a line starting with a space or tab continues the one before; in
  // quoted-printable values a line ending in "=" continues on the next one.
  std::vector<std::string> lines;
  bool continues_qp = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && text[nl] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!lines.empty() && (folded || continues_qp)) {
      std::string& last = lines.back();
      if (continues_qp && !last.empty() && last.back() == '=') last.pop_back();
      std::string_view add = folded && !continues_qp ? line.substr(1) : line;
      if (last.size() + add.size() <= kMaxVCardLineBytes) last += add;
      else out.cut = true;
    } else if (!line.empty()) {
      lines.emplace_back(line.substr(0, kMaxVCardLineBytes));
      if (line.size() > kMaxVCardLineBytes) out.cut = true;
    }
    continues_qp = !lines.empty() && ends_quoted_printable(lines.back());
  }

  std::optional<ParsedContact> card;
  int depth = 0;
  size_t properties = 0;
  for (auto& line : lines) {
    auto p = read_property(line);
    if (!p) continue;
    std::string v = upper_ascii(trim(p->value));
    if (p->name == "BEGIN" && v == "VCARD") {
      // A card inside a card (2.1's AGENT) is skipped with its parent's content kept.
      if (depth++ == 0) {
        card.emplace();
        properties = 0;
      }
      continue;
    }
    if (p->name == "END" && v == "VCARD") {
      if (depth > 0 && --depth == 0 && card) {
        if (has_content(*card)) out.contacts.push_back(std::move(*card));
        else ++out.invalid;
        card.reset();
        if (out.contacts.size() >= kMaxVCards) {
          out.truncated = true;
          break;
        }
      }
      continue;
    }
    if (depth != 1 || !card) continue;
    if (++properties > kMaxVCardProperties) {
      out.cut = true;
      continue;
    }
    apply(*card, *p);
  }
  return out;
}

}  // namespace ov

namespace ov {

namespace {

// Escapes a text value: backslash, comma, semicolon and line breaks.
std::string esc(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\\' || ch == ',' || ch == ';') out += '\\', out += ch;
    else if (ch == '\n') out += "\\n";
    else if (ch != '\r') out += ch;
  }
  return out;
}

// One content line folded at 75 octets, never inside a UTF-8 sequence.
std::string folded(const std::string& line) {
  std::string out;
  size_t width = 0, limit = 75;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    auto b = static_cast<unsigned char>(line[i]);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    n = std::min(n, line.size() - i);
    if (width + n > limit) {
      out += "\r\n ";
      width = 1;
    }
    out.append(line, i, n);
    width += n;
    i += n;
  }
  return out + "\r\n";
}

std::string type_of(const std::string& label, bool phone) {
  if (label.empty()) return "";
  if (phone && label == "mobile") return ";TYPE=CELL";
  static const char* kKnown[] = {"work", "home", "other", "fax", "pager", "main"};
  for (auto* k : kKnown)
    if (label == k) return std::string(";TYPE=") + k;
  std::string q;
  for (char ch : label)
    if (ch != '"' && ch != ';' && ch != ':' && ch != ',') q += ch;
  return q.empty() ? "" : ";TYPE=\"" + q + "\"";
}


}  // namespace

std::string write_vcard(const nlohmann::json& rec, const std::vector<std::string>& groups) {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  auto line = [&](const std::string& l) { out += folded(l); };
  std::string fn = text_of(rec, "displayName");
  if (fn.empty()) fn = trim(text_of(rec, "firstName") + " " + text_of(rec, "lastName"));
  line("FN:" + esc(fn));
  line("N:" + esc(text_of(rec, "lastName")) + ";" + esc(text_of(rec, "firstName")) + ";;;");
  if (auto v = text_of(rec, "nickname"); !v.empty()) line("NICKNAME:" + esc(v));
  if (auto o = text_of(rec, "organization"), d = text_of(rec, "department"); !o.empty() || !d.empty())
    line("ORG:" + esc(o) + (d.empty() ? "" : ";" + esc(d)));
  if (auto v = text_of(rec, "jobTitle"); !v.empty()) line("TITLE:" + esc(v));
  auto list = [&](const char* key, const char* prop, bool phone) {
    if (auto it = rec.find(key); it != rec.end() && it->is_array())
      for (auto& e : *it)
        if (e.is_object() && !text_of(e, "value").empty())
          line(std::string(prop) + type_of(text_of(e, "label"), phone) + ":" + esc(text_of(e, "value")));
  };
  list("emails", "EMAIL", false);
  list("phones", "TEL", true);
  list("urls", "URL", false);
  if (auto it = rec.find("addresses"); it != rec.end() && it->is_array())
    for (auto& a : *it)
      if (a.is_object())
        line("ADR" + type_of(text_of(a, "label"), false) + ":;;" + esc(text_of(a, "street")) + ";" + esc(text_of(a, "city")) + ";" +
             esc(text_of(a, "region")) + ";" + esc(text_of(a, "postcode")) + ";" + esc(text_of(a, "country")));
  if (auto b = text_of(rec, "birthday"); !b.empty()) line("BDAY:" + (b.rfind("--", 0) == 0 ? "--" + b.substr(2, 2) + b.substr(5, 2) : b));
  if (auto v = text_of(rec, "notes"); !v.empty()) line("NOTE:" + esc(v));
  if (!groups.empty()) {
    std::string cats;
    for (auto& g : groups) cats += (cats.empty() ? "" : ",") + esc(g);
    line("CATEGORIES:" + cats);
  }
  return out + "END:VCARD\r\n";
}

}  // namespace ov
