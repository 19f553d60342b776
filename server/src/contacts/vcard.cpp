#include "contacts/vcard.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "util/text.h"

namespace ov {

namespace {

std::string upper(std::string_view s) {
  std::string o(s);
  for (char& ch : o) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return o;
}

struct Property {
  std::string name;  // upper case, without its group
  std::vector<std::pair<std::string, std::string>> params;  // name upper case; bare 2.1 types as TYPE
  std::string value;                                         // still escaped

  bool has_param(const std::string& key, const std::string& v) const {
    for (auto& [k, pv] : params)
      if (k == key)
        for (auto& part : split(upper(pv), ','))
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
  p.name = upper(trim(head[0]));
  if (auto dot = p.name.rfind('.'); dot != std::string::npos) p.name = p.name.substr(dot + 1);
  for (size_t i = 1; i < head.size(); ++i) {
    std::string h = trim(head[i]);
    auto eq = h.find('=');
    std::string k = eq == std::string::npos ? "" : upper(trim(h.substr(0, eq)));
    std::string v = eq == std::string::npos ? h : trim(h.substr(eq + 1));
    v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
    // vCard 2.1 writes "TEL;CELL;QUOTED-PRINTABLE:" with bare parameter values.
    if (k.empty()) {
      std::string u = upper(v);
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

// Bytes of a value in its charset (the CHARSET parameter, else UTF-8 when the bytes are
// valid UTF-8, else the Turkish Windows code page older phones write) as UTF-8.
std::string to_utf8(const std::string& bytes, const std::string& charset) {
  std::string cs = upper(charset);
  if ((cs.empty() || cs == "UTF-8" || cs == "UTF8") && is_valid_utf8(bytes)) return bytes;
  if (cs.empty() || cs == "UTF-8" || cs == "UTF8") cs = "WINDOWS-1254";
  gsize written = 0;
  gchar* conv = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", cs.c_str(), nullptr, &written, nullptr);
  if (!conv) return sanitize_utf8(bytes);
  std::string out(conv, written);
  g_free(conv);
  return sanitize_utf8(out);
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

// Components of a structured value (N, ORG, ADR), split at unescaped semicolons.
std::vector<std::string> components(std::string_view s) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out.back() += s.substr(i, 2);
      ++i;
    } else if (s[i] == ';') {
      out.emplace_back();
    } else {
      out.back() += s[i];
    }
  }
  return out;
}

std::string clean(std::string_view s, size_t max_chars) {
  std::string out;
  for (unsigned char ch : s)
    if (ch >= 0x20 || ch == '\n' || ch == '\t') out += static_cast<char>(ch);
  return utf8_truncate(trim(out), max_chars);
}

std::string decoded(const Property& p) {
  std::string raw = p.quoted_printable() ? qp_decode(p.value) : p.value;
  return to_utf8(raw, p.param("CHARSET"));
}

std::string text_of(const Property& p, size_t max_chars) { return clean(unescape(decoded(p)), max_chars); }

// The address book's label words for the TYPE values; phones have a few more.
std::string label_of(const Property& p, bool phone) {
  static const std::pair<const char*, const char*> kPhone[] = {
      {"CELL", "mobile"}, {"MOBILE", "mobile"}, {"FAX", "fax"}, {"PAGER", "pager"}, {"MAIN", "main"}};
  static const std::pair<const char*, const char*> kAny[] = {{"WORK", "work"}, {"HOME", "home"}, {"OTHER", "other"}};
  if (phone)
    for (auto& [type, label] : kPhone)
      if (p.has_param("TYPE", type)) return label;
  for (auto& [type, label] : kAny)
    if (p.has_param("TYPE", type)) return label;
  return "";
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

void apply(VCardContact& c, const Property& p) {
  const std::string& n = p.name;
  if (n == "FN") c.display_name = text_of(p, 120);
  else if (n == "N") {
    auto parts = components(decoded(p));
    c.last_name = clean(unescape(parts[0]), 120);
    if (parts.size() > 1) c.first_name = clean(unescape(parts[1]), 120);
    if (parts.size() > 2 && !trim(parts[2]).empty()) c.first_name = clean(c.first_name + " " + unescape(parts[2]), 120);
  } else if (n == "NICKNAME") c.nickname = clean(split(text_of(p, 400), ',')[0], 120);
  else if (n == "ORG") {
    auto parts = components(decoded(p));
    c.organization = clean(unescape(parts[0]), 200);
    if (parts.size() > 1) c.department = clean(unescape(parts[1]), 200);
  } else if (n == "TITLE") c.job_title = text_of(p, 200);
  else if (n == "EMAIL" && c.emails.size() < 20) {
    std::string v = text_of(p, 320);
    if (v.rfind("mailto:", 0) == 0) v = v.substr(7);
    if (!v.empty()) c.emails.push_back({label_of(p, false), v});
  } else if (n == "TEL" && c.phones.size() < 20) {
    std::string v = text_of(p, 60);
    if (v.rfind("tel:", 0) == 0) v = v.substr(4);
    v = utf8_truncate(v, 40);
    if (!v.empty()) c.phones.push_back({label_of(p, true), v});
  } else if (n == "URL" && c.urls.size() < 10) {
    std::string v = text_of(p, 500);
    if (!v.empty()) c.urls.push_back({label_of(p, false), v});
  } else if (n == "ADR" && c.addresses.size() < 5) {
    auto parts = components(decoded(p));
    parts.resize(7);
    auto part = [&](size_t i, size_t max) { return clean(unescape(parts[i]), max); };
    std::string street = clean(part(1, 200) + " " + part(2, 200), 200);
    PostalAddress a{label_of(p, false), street, part(3, 200), part(4, 200), part(5, 20), part(6, 200)};
    if (!(a.street + a.city + a.region + a.postcode + a.country).empty()) c.addresses.push_back(a);
  } else if (n == "BDAY") c.birthday = birthday_of(text_of(p, 40));
  else if (n == "NOTE") c.notes = text_of(p, 4000);
}

// A quoted-printable value whose line ends in a soft break.
bool ends_quoted_printable(const std::string& line) {
  if (line.empty() || line.back() != '=') return false;
  return upper(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
}

bool empty_contact(const VCardContact& c) {
  return c.display_name.empty() && c.first_name.empty() && c.last_name.empty() && c.nickname.empty() &&
         c.organization.empty() && c.emails.empty() && c.phones.empty();
}

}  // namespace

VCardFile parse_vcards(std::string_view text) {
  VCardFile out;
  if (text.size() > kMaxVCardFileBytes) {
    text = text.substr(0, kMaxVCardFileBytes);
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
      else out.truncated = true;
    } else if (!line.empty()) {
      lines.emplace_back(line.substr(0, kMaxVCardLineBytes));
      if (line.size() > kMaxVCardLineBytes) out.truncated = true;
    }
    continues_qp = !lines.empty() && ends_quoted_printable(lines.back());
  }

  std::optional<VCardContact> card;
  int depth = 0;
  size_t properties = 0;
  for (auto& line : lines) {
    auto p = read_property(line);
    if (!p) continue;
    std::string v = upper(trim(p->value));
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
        if (!empty_contact(*card)) out.contacts.push_back(std::move(*card));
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
      out.truncated = true;
      continue;
    }
    apply(*card, *p);
  }
  return out;
}

}  // namespace ov
