#include "widgets/widgets.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "storage/settings.h"
#include "util/clock.h"
#include "util/errors.h"
#include "util/outbound_fetch.h"
#include "util/text.h"
#include "widgets/formats.h"

namespace ov {

namespace {

constexpr const char* kSetting = "widget_providers";
constexpr int64_t kMinute = 60 * 1000;
// How long a document is kept: weather and rates 10 minutes, news 10, city lists a day; a
// failure 30 seconds, so that a failing provider is not asked on every request.
constexpr int64_t kWeatherTtl = 10 * kMinute, kRatesTtl = 10 * kMinute, kNewsTtl = 10 * kMinute,
                  kCitiesTtl = 24 * 60 * kMinute, kFailureTtl = 30 * 1000;
constexpr size_t kJsonMax = 256u << 10, kFeedMax = 2u << 20;
constexpr size_t kCacheEntries = 256;

bool private_allowed() {
  const char* e = std::getenv("ORVANE_SERVER_WIDGETS_PRIVATE");
  return e && std::strcmp(e, "1") == 0;
}

// ---- the operator's setting -----------------------------------------------------------------

void only(const json& o, const std::string& where, std::initializer_list<const char*> keys) {
  for (auto& [k, v] : o.items()) {
    bool ok = false;
    for (auto* a : keys) ok = ok || k == a;
    if (!ok) throw bad_input("Bilinmeyen alan: '" + where + k + "'.", "Unknown field: '" + where + k + "'.");
  }
}

const json& object_at(const json& o, const char* key, const std::string& field) {
  static const json none;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return none;
  if (!it->is_object()) throw field_error(field, "bir nesne olmalı.", "must be an object.");
  return *it;
}

std::string url_at(const json& o, const char* key, const std::string& field, bool required) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) {
    if (required) throw field_error(field, "gerekli.", "is required.");
    return "";
  }
  if (!it->is_string() || it->get<std::string>().size() > 2000)
    throw field_error(field, "bir adres olmalı.", "must be an address.");
  std::string u = trim(it->get<std::string>());
  if (u.empty() && !required) return "";
  // Checked with the placeholders filled in; where it leads is checked again at every fetch.
  std::string probe = u;
  for (auto* p : {"{city}", "{lat}", "{lon}", "{units}", "{q}"})
    for (size_t at; (at = probe.find(p)) != std::string::npos;) probe.replace(at, std::strlen(p), "x");
  if (!fetchable_url(probe, true)) throw field_error(field, "bir http(s) adresi olmalı.", "must be an http(s) address.");
  return u;
}

std::string text_at(const json& o, const char* key, const std::string& field, size_t max) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return "";
  if (!it->is_string() || utf8_length(it->get<std::string>()) > max || has_control_chars(it->get<std::string>()))
    throw field_error(field, "en çok " + std::to_string(max) + " karakterlik bir metin olmalı.",
                        "must be a text of at most " + std::to_string(max) + " characters.");
  return trim(it->get<std::string>());
}

bool source_id(const std::string& s) {
  return !s.empty() && s.size() <= 40 && s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}

// ---- fetching and keeping -------------------------------------------------------------------

struct Kept {
  int64_t at = 0;
  int64_t ttl = 0;
  FetchResult r;
};

std::mutex cache_mu;
std::map<std::string, Kept> cache;

FetchResult fetch_kept(const std::string& url, size_t max, int64_t ttl, int timeout_ms, const char* accept) {
  int64_t now = server_clock().now_ms();
  {
    std::lock_guard lock(cache_mu);
    auto it = cache.find(url);
    if (it != cache.end() && now - it->second.at < it->second.ttl && now >= it->second.at) return it->second.r;
  }
  FetchLimits limits;
  limits.max_bytes = max;
  limits.total = std::chrono::milliseconds(timeout_ms);
  limits.connect_seconds = std::max(1, timeout_ms / 1000);
  limits.read_seconds = std::max(1, timeout_ms / 1000);
  limits.accept = accept;
  limits.allow_private = private_allowed();
  FetchResult r = fetch_url(url, limits);
  std::lock_guard lock(cache_mu);
  if (cache.size() >= kCacheEntries && !cache.count(url)) {
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->second.at < oldest->second.at) oldest = it;
    cache.erase(oldest);
  }
  cache[url] = Kept{now, r.ok() ? ttl : kFailureTtl, r};
  return r;
}

struct What {
  const char* tr;  // "Hava durumu"
  const char* en;  // "The weather"
};
constexpr What kWeather{"Hava durumu", "The weather"}, kCities{"Şehir listesi", "The city list"},
    kRates{"Döviz kurları", "The exchange rates"}, kNews{"Haberler", "The news"};

ApiError unavailable(const What& w, const std::string& why_tr, const std::string& why_en) {
  return ApiError(502, "widget_unavailable", std::string(w.tr) + " şu an alınamıyor: " + why_tr,
                  std::string(w.en) + " cannot be fetched right now: " + why_en);
}

ApiError not_configured(const std::string& tr, const std::string& en) {
  return ApiError(503, "widget_not_configured", tr, en);
}

// The document, or the failure said in the user's words.
std::string fetched(const What& w, const std::string& url, size_t max, int64_t ttl, int timeout_ms, const char* accept) {
  FetchResult r = fetch_kept(url, max, ttl, timeout_ms, accept);
  switch (r.failure) {
    case FetchFailure::none: return r.body;
    case FetchFailure::timeout: throw unavailable(w, "kaynak zamanında yanıt vermedi.", "the source did not answer in time.");
    case FetchFailure::too_large: throw unavailable(w, "kaynağın yanıtı çok büyük.", "the source's answer is too large.");
    case FetchFailure::status:
      throw unavailable(w, "kaynak " + std::to_string(r.status) + " yanıtı verdi.",
                        "the source answered " + std::to_string(r.status) + ".");
    case FetchFailure::refused_address:
      throw unavailable(w, "kaynağın adresi yerel ağda.", "the source's address is on a local network.");
    case FetchFailure::not_found:
    case FetchFailure::no_connection: throw unavailable(w, "kaynağa bağlanılamadı.", "the source could not be reached.");
    case FetchFailure::bad_address:
    case FetchFailure::bad_redirect:
    case FetchFailure::too_many_redirects: break;
  }
  throw unavailable(w, "kaynağın adresi geçersiz.", "the source's address is not valid.");
}

ApiError unreadable(const What& w) {
  return unavailable(w, "kaynağın yanıtı okunamadı.", "the source's answer could not be read.");
}

std::string fill(std::string tmpl, const std::vector<std::pair<const char*, std::string>>& values) {
  for (auto& [name, value] : values) {
    std::string enc = percent_encode(value);
    for (size_t at = 0; (at = tmpl.find(name, at)) != std::string::npos; at += enc.size()) tmpl.replace(at, std::strlen(name), enc);
  }
  return tmpl;
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

}  // namespace

json check_widget_providers(const json& body) {
  if (!body.is_object()) throw bad_input("İstek gövdesi bir JSON nesnesi olmalı.", "The request body must be a JSON object.");
  only(body, "", {"timeoutMs", "weather", "fx", "news"});
  json out = json::object();
  int timeout = 8000;
  if (body.contains("timeoutMs")) {
    if (!body["timeoutMs"].is_number_integer() || body["timeoutMs"].get<int64_t>() < 500 || body["timeoutMs"].get<int64_t>() > 30000)
      throw field_error("timeoutMs", "500 ile 30000 arasında bir tam sayı olmalı.", "must be an integer from 500 to 30000.");
    timeout = body["timeoutMs"].get<int>();
  }
  out["timeoutMs"] = timeout;
  if (auto& w = object_at(body, "weather", "weather"); !w.is_null()) {
    only(w, "weather.", {"url", "searchUrl", "defaultCity"});
    out["weather"] = {{"url", url_at(w, "url", "weather.url", true)},
                      {"searchUrl", url_at(w, "searchUrl", "weather.searchUrl", false)},
                      {"defaultCity", text_at(w, "defaultCity", "weather.defaultCity", 100)}};
  }
  if (auto& f = object_at(body, "fx", "fx"); !f.is_null()) {
    only(f, "fx.", {"url", "defaultCodes"});
    json codes = json::array();
    if (f.contains("defaultCodes") && !f["defaultCodes"].is_null()) {
      auto& d = f["defaultCodes"];
      if (!d.is_array() || d.size() > 8) throw field_error("fx.defaultCodes", "en çok 8 koddan oluşan bir liste olmalı.", "must be a list of at most 8 codes.");
      for (auto& c : d) {
        if (!c.is_string() || !is_rate_code(c.get<std::string>()))
          throw field_error("fx.defaultCodes", "yalnız büyük harfli kodlar içerebilir (ör. USD).", "can hold only capital-letter codes (e.g. USD).");
        codes.push_back(c);
      }
    }
    out["fx"] = {{"url", url_at(f, "url", "fx.url", true)}, {"defaultCodes", codes}};
  }
  if (auto& n = object_at(body, "news", "news"); !n.is_null()) {
    only(n, "news.", {"sources", "default"});
    if (!n.contains("sources") || !n["sources"].is_array() || n["sources"].empty() || n["sources"].size() > 20)
      throw field_error("news.sources", "1 ile 20 arasında kaynaktan oluşan bir liste olmalı.", "must be a list of 1 to 20 sources.");
    json sources = json::array();
    for (auto& s : n["sources"]) {
      if (!s.is_object()) throw field_error("news.sources", "içinde geçersiz bir kaynak var.", "contains an invalid source.");
      only(s, "news.sources.", {"id", "name", "url"});
      std::string id = s.contains("id") && s["id"].is_string() ? s["id"].get<std::string>() : "";
      if (!source_id(id)) throw field_error("news.sources.id", "küçük harf, rakam, _ ya da - olmalı (en çok 40).", "must be lower-case letters, digits, _ or - (at most 40).");
      for (auto& o : sources)
        if (o["id"] == id) throw field_error("news.sources.id", "iki kez kullanılmış: " + id, "is used twice: " + id);
      std::string name = text_at(s, "name", "news.sources.name", 60);
      sources.push_back({{"id", id}, {"name", name.empty() ? id : name}, {"url", url_at(s, "url", "news.sources.url", true)}});
    }
    std::string def = n.contains("default") && n["default"].is_string() ? n["default"].get<std::string>() : sources[0]["id"].get<std::string>();
    bool known = false;
    for (auto& o : sources) known = known || o["id"] == def;
    if (!known) throw field_error("news.default", "kaynaklardan birinin kimliği olmalı.", "must be the id of one of the sources.");
    out["news"] = {{"sources", sources}, {"default", def}};
  }
  return out;
}

json widget_providers(Db& db) {
  json stored = setting_get(db, kSetting, json::object());
  try {
    return check_widget_providers(stored);
  } catch (const ApiError&) {
    return check_widget_providers(json::object());
  }
}

void put_widget_providers(Db& db, const json& body) {
  json checked = check_widget_providers(body);
  setting_put(db, kSetting, checked);
  forget_widget_documents();
}

void forget_widget_documents() {
  std::lock_guard lock(cache_mu);
  cache.clear();
}

json widget_weather(Db& db, const WeatherQuery& q) {
  json p = widget_providers(db);
  if (!p.contains("weather"))
    throw not_configured("Sunucuda hava durumu kaynağı tanımlanmamış.", "No weather source is set up on the server.");
  auto& w = p["weather"];
  std::string city = q.city.empty() && !q.lat ? w["defaultCity"].get<std::string>() : q.city;
  std::string url = fill(w["url"].get<std::string>(), {{"{city}", city},
                                                       {"{lat}", q.lat ? number_text(*q.lat) : ""},
                                                       {"{lon}", q.lon ? number_text(*q.lon) : ""},
                                                       {"{units}", q.units}});
  auto doc = read_weather(fetched(kWeather, url, kJsonMax, kWeatherTtl, p["timeoutMs"].get<int>(), "application/json"), city);
  if (!doc) throw unreadable(kWeather);
  (*doc)["units"] = q.units;
  return *doc;
}

json widget_cities(Db& db, const std::string& q) {
  json p = widget_providers(db);
  if (!p.contains("weather") || p["weather"]["searchUrl"].get<std::string>().empty())
    throw not_configured("Sunucuda şehir arama kaynağı tanımlanmamış.", "No city search source is set up on the server.");
  std::string url = fill(p["weather"]["searchUrl"].get<std::string>(), {{"{q}", q}});
  auto doc = read_cities(fetched(kCities, url, kJsonMax, kCitiesTtl, p["timeoutMs"].get<int>(), "application/json"));
  if (!doc) throw unreadable(kCities);
  return *doc;
}

json widget_rates(Db& db, const std::vector<std::string>& codes) {
  json p = widget_providers(db);
  if (!p.contains("fx")) throw not_configured("Sunucuda döviz kaynağı tanımlanmamış.", "No exchange-rate source is set up on the server.");
  auto doc = read_rates(fetched(kRates, p["fx"]["url"].get<std::string>(), kJsonMax, kRatesTtl, p["timeoutMs"].get<int>(), "application/json"));
  if (!doc) throw unreadable(kRates);
  std::vector<std::string> want = codes;
  if (want.empty())
    for (auto& c : p["fx"]["defaultCodes"]) want.push_back(c.get<std::string>());
  if (want.empty())
    for (auto& r : *doc)
      if (want.size() < 6) want.push_back(r["code"].get<std::string>());
  json rates = json::array(), available = json::array();
  for (auto& r : *doc) available.push_back({{"code", r["code"]}, {"name", r["name"]}});
  // In the order asked for; a code the provider does not know is left out rather than shown as zero.
  for (auto& code : want)
    for (auto& r : *doc)
      if (r["code"] == code) rates.push_back(r);
  return {{"rates", rates}, {"available", available}};
}

json widget_news(Db& db, const std::string& source, int count) {
  json p = widget_providers(db);
  if (!p.contains("news")) throw not_configured("Sunucuda haber kaynağı tanımlanmamış.", "No news source is set up on the server.");
  auto& n = p["news"];
  std::string id = source.empty() ? n["default"].get<std::string>() : source;
  const json* chosen = nullptr;
  json sources = json::array();
  for (auto& s : n["sources"]) {
    sources.push_back({{"id", s["id"]}, {"name", s["name"]}});
    if (s["id"] == id) chosen = &s;
  }
  // An older preference names its source by its position in the list ("0", "12").
  if (!chosen && !id.empty() && id.size() <= 2 && id.find_first_not_of("0123456789") == std::string::npos &&
      std::stoul(id) < n["sources"].size()) {
    chosen = &n["sources"][std::stoul(id)];
    id = (*chosen)["id"].get<std::string>();
  }
  if (!chosen) throw ApiError(404, "news_source_not_found", "Bu haber kaynağı yok.", "There is no such news source.");
  auto doc = read_feed(fetched(kNews, (*chosen)["url"].get<std::string>(), kFeedMax, kNewsTtl, p["timeoutMs"].get<int>(),
                               "application/rss+xml, application/atom+xml, application/xml, text/xml"));
  if (!doc) throw unreadable(kNews);
  json items = (*doc)["items"];
  if (items.size() > static_cast<size_t>(count)) items.erase(items.begin() + count, items.end());
  return {{"title", (*doc)["title"].is_null() ? (*chosen)["name"] : (*doc)["title"]},
          {"items", items},
          {"sources", sources},
          {"source", id}};
}

}  // namespace ov
