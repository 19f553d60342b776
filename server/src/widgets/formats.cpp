#include "widgets/formats.h"

#include <gmime/gmime.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstring>
#include <set>

#include "util/json_limits.h"
#include "util/text.h"
#include "util/xml.h"

namespace ov {

namespace {

// Valid UTF-8, control characters (line breaks too) as spaces, runs of spaces as one, cut to max.
std::string clean_text(std::string_view raw, size_t max) {
  std::string s = sanitize_utf8(raw);
  std::string out;
  out.reserve(s.size());
  bool space = false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    bool ctl = c < 0x20 || c == 0x7f;
    // U+0080-U+009F are C2 80 - C2 9F in UTF-8.
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      ctl = true;
      ++i;
    }
    if (ctl || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(c);
  }
  return utf8_truncate(out, max);
}

json text_or_null(const json& o, const char* key, size_t max) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return nullptr;
  std::string s = clean_text(it->get<std::string>(), max);
  return s.empty() ? json(nullptr) : json(s);
}

// A finite number, also written as a decimal string ("34.51"); anything else is null.
json number_or_null(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return nullptr;
  double v;
  if (it->is_number()) v = it->get<double>();
  else if (it->is_string()) {
    std::string s = trim(it->get<std::string>());
    if (s.empty() || s.size() > 40 || s.find_first_not_of("+-0123456789.eE") != std::string::npos) return nullptr;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return nullptr;
  } else return nullptr;
  if (!std::isfinite(v)) return nullptr;
  return v;
}

std::optional<json> read_doc(std::string_view doc) {
  json j;
  if (read_json(doc, j, kWidgetDocDepth) != JsonRead::ok) return std::nullopt;
  return j;
}

// A list document: the bare list, or the list under `key` of an object.
std::optional<json> read_list(std::string_view doc, const char* key) {
  auto j = read_doc(doc);
  if (!j) return std::nullopt;
  if (j->is_array()) return j;
  if (j->is_object() && j->contains(key) && (*j)[key].is_array()) return (*j)[key];
  return std::nullopt;
}

// ---- feeds ---------------------------------------------------------------------------------

const char* name_of(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

std::string attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

// The tree's element nesting, counted without recursion; stops past limit.
int element_depth(const xmlNode* root, int limit) {
  int depth = 0, max = 0;
  const xmlNode* n = root;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) max = std::max(max, depth + 1);
    if (max > limit) return max;
    if (n->children && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      ++depth;
      continue;
    }
    while (n && !n->next && n != root) {
      n = n->parent;
      --depth;
    }
    if (!n || n == root) break;
    n = n->next;
  }
  return max;
}

json web_link(std::string_view raw) {
  std::string s = trim(raw);
  std::string low = lower_ascii(s.substr(0, 8));
  if (s.size() > 2000 || has_control_chars(s) || s.find(' ') != std::string::npos) return nullptr;
  if (s.empty() || low.rfind("https://", 0) == 0 || low.rfind("http://", 0) == 0) return s.empty() ? json(nullptr) : json(s);
  // Without a scheme ("www.example.com/a") it is kept for the reader to open as https; any other
  // scheme (javascript:, data:, file:) is not a web address.
  size_t colon = s.find(':'), slash = s.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return nullptr;
  return s;
}

json feed_date(const std::string& raw, bool atom) {
  std::string s = trim(raw);
  if (s.empty() || s.size() > 64) return nullptr;
  GDateTime* d = atom ? g_date_time_new_from_iso8601(s.c_str(), nullptr) : g_mime_utils_header_decode_date(s.c_str());
  if (!d && !atom) d = g_date_time_new_from_iso8601(s.c_str(), nullptr);  // dc:date in RSS 1.0
  if (!d) return nullptr;
  int64_t ms = g_date_time_to_unix(d) * 1000;
  g_date_time_unref(d);
  return ms > 0 ? json(ms) : json(nullptr);
}

}  // namespace

bool is_rate_code(std::string_view code) {
  if (code.size() < 3 || code.size() > 5) return false;
  for (char c : code)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

std::optional<json> read_weather(std::string_view doc, const std::string& asked_city) {
  auto j = read_doc(doc);
  if (!j || !j->is_object()) return std::nullopt;
  json code = number_or_null(*j, "code");
  if (code.is_null()) return std::nullopt;
  double c = code.get<double>();
  if (c < 100 || c > 999 || c != std::floor(c)) return std::nullopt;
  json city = text_or_null(*j, "city", 100);
  json humidity = number_or_null(*j, "humidity");
  if (humidity.is_number() && (humidity.get<double>() < 0 || humidity.get<double>() > 100)) humidity = nullptr;
  return json{{"code", static_cast<int>(c)},
              {"night", j->contains("night") && (*j)["night"].is_boolean() && (*j)["night"].get<bool>()},
              {"temp", number_or_null(*j, "temp")},
              {"min", number_or_null(*j, "min")},
              {"max", number_or_null(*j, "max")},
              {"humidity", humidity},
              {"wind", number_or_null(*j, "wind")},
              {"city", city.is_null() ? json(clean_text(asked_city, 100)) : city},
              {"description", text_or_null(*j, "description", 200)}};
}

std::optional<json> read_cities(std::string_view doc) {
  auto list = read_list(doc, "results");
  if (!list) return std::nullopt;
  json out = json::array();
  for (auto& e : *list) {
    if (out.size() >= kMaxCities) break;
    if (!e.is_object()) continue;
    json name = text_or_null(e, "name", 100), lat = number_or_null(e, "lat"), lon = number_or_null(e, "lon");
    if (name.is_null() || lat.is_null() || lon.is_null()) continue;
    if (std::fabs(lat.get<double>()) > 90 || std::fabs(lon.get<double>()) > 180) continue;
    json country = text_or_null(e, "country", 8);
    out.push_back({{"name", name},
                   {"lat", lat},
                   {"lon", lon},
                   {"country", country.is_null() ? json("") : country},
                   {"countryName", text_or_null(e, "countryName", 100)},
                   {"state", text_or_null(e, "state", 100)}});
  }
  return out;
}

std::optional<json> read_rates(std::string_view doc) {
  auto list = read_list(doc, "rates");
  if (!list) return std::nullopt;
  json out = json::array();
  std::set<std::string> seen;
  for (auto& e : *list) {
    if (out.size() >= kMaxRates) break;
    if (!e.is_object() || !e.contains("code") || !e["code"].is_string()) continue;
    std::string code = e["code"].get<std::string>();
    if (!is_rate_code(code) || !seen.insert(code).second) continue;
    json name = text_or_null(e, "name", 60);
    json unit = text_or_null(e, "unit", 20);
    if (unit.is_null() && e.contains("unit") && e["unit"].is_number()) {
      json n = number_or_null(e, "unit");
      if (n.is_number()) unit = clean_text(e["unit"].dump(), 20);
    }
    out.push_back({{"code", code},
                   {"name", name.is_null() ? json(code) : name},
                   {"unit", unit},
                   {"rate", number_or_null(e, "rate")},
                   {"buy", number_or_null(e, "buy")},
                   {"sell", number_or_null(e, "sell")}});
  }
  return out;
}

std::optional<json> read_feed(std::string_view doc) {
  // Entity declarations are what entity expansion attacks are built from; no feed needs them.
  if (doc.find("<!ENTITY") != std::string_view::npos || doc.size() > (8u << 20)) return std::nullopt;
  xmlDocPtr x = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "feed.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  if (!x) return std::nullopt;
  std::optional<json> out;
  const xmlNode* root = xmlDocGetRootElement(x);
  if (root && element_depth(root, kWidgetDocDepth) <= kWidgetDocDepth) {
    std::string rootName = name_of(root);
    bool atom = rootName == "feed";
    const xmlNode* channel = rootName == "rss" ? xml_child(root, "channel") : rootName == "RDF" ? xml_child(root, "channel") : atom ? root : nullptr;
    if (channel) {
      // RSS 2.0 and Atom hold their items in the channel (feed); RSS 1.0 beside it.
      const xmlNode* holder = rootName == "RDF" ? root : channel;
      json items = json::array();
      for (const xmlNode* n = holder->children; n && items.size() < kMaxNewsItems; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || std::strcmp(name_of(n), atom ? "entry" : "item") != 0) continue;
        std::string title = clean_text(xml_content(xml_child(n, "title")), 300);
        if (title.empty()) continue;
        json link = nullptr, date = nullptr;
        if (atom) {
          for (const xmlNode* l = n->children; l; l = l->next) {
            if (l->type != XML_ELEMENT_NODE || std::strcmp(name_of(l), "link") != 0) continue;
            std::string rel = attr(l, "rel");
            if (rel.empty() || rel == "alternate") {
              link = web_link(attr(l, "href"));
              break;
            }
          }
          date = feed_date(xml_content(xml_child(n, "updated")), true);
          if (date.is_null()) date = feed_date(xml_content(xml_child(n, "published")), true);
        } else {
          link = web_link(xml_content(xml_child(n, "link")));
          if (link.is_null()) link = web_link(xml_content(xml_child(n, "guid")));
          date = feed_date(xml_content(xml_child(n, "pubDate")), false);
          if (date.is_null()) date = feed_date(xml_content(xml_child(n, "date")), false);
        }
        items.push_back({{"title", title}, {"link", link}, {"date", date}});
      }
      std::string title = clean_text(xml_content(xml_child(channel, "title")), 200);
      out = json{{"title", title.empty() ? json(nullptr) : json(title)}, {"items", items}};
    }
  }
  xmlFreeDoc(x);
  return out;
}

}  // namespace ov
