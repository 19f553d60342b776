// The side bar's widgets: weather with city search, exchange rates and news from the
// operator's providers, and the account's recent sign-ins from the session records.
#include <cmath>

#include "auth/sessions.h"
#include "http/api.h"
#include "util/text.h"
#include "widgets/formats.h"
#include "widgets/widgets.h"

namespace ov {

namespace {

constexpr int kSignInsShown = 10;

std::optional<double> query_coordinate(const httplib::Request& req, const char* key, double limit) {
  if (!req.has_param(key) || req.get_param_value(key).empty()) return std::nullopt;
  std::string v = req.get_param_value(key);
  char* end = nullptr;
  double d = v.size() <= 20 ? std::strtod(v.c_str(), &end) : NAN;
  if (v.size() > 20 || end != v.c_str() + v.size() || !std::isfinite(d) || std::fabs(d) > limit)
    throw bad_input(std::string("'") + key + "' geçerli bir koordinat olmalı.", std::string("'") + key + "' must be a valid coordinate.");
  return d;
}

std::string query_text(const httplib::Request& req, const char* key, size_t max) {
  std::string v = trim(req.get_param_value(key));
  if (utf8_length(v) > max || !is_valid_utf8(v) || has_control_chars(v))
    throw bad_input(std::string("'") + key + "' en çok " + std::to_string(max) + " karakterlik bir metin olmalı.",
                    std::string("'") + key + "' must be a text of at most " + std::to_string(max) + " characters.");
  return v;
}

}  // namespace

void Api::install_widgets(httplib::Server& svr) {
  on_account(svr, "GET", "/widgets/weather", [this](AccountRequest& ar) {
    WeatherQuery q;
    q.lat = query_coordinate(ar.req, "lat", 90);
    q.lon = query_coordinate(ar.req, "lon", 180);
    if (q.lat.has_value() != q.lon.has_value())
      throw bad_input("'lat' ve 'lon' birlikte verilmeli.", "'lat' and 'lon' must be given together.");
    q.city = query_text(ar.req, "city", 100);
    std::string units = ar.req.get_param_value("units");
    if (!units.empty() && units != "metric" && units != "imperial")
      throw bad_input("'units' metric ya da imperial olmalı.", "'units' must be metric or imperial.");
    if (!units.empty()) q.units = units;
    send_json(ar.res, 200, widget_weather(ctx_.db, q));
  });

  on_account(svr, "GET", "/widgets/weather/search", [this](AccountRequest& ar) {
    std::string q = query_text(ar.req, "q", 60);
    if (utf8_length(q) < 2) throw bad_input("'q' en az 2 karakter olmalı.", "'q' must be at least 2 characters.");
    send_json(ar.res, 200, widget_cities(ctx_.db, q));
  });

  on_account(svr, "GET", "/widgets/fx", [this](AccountRequest& ar) {
    std::vector<std::string> codes;
    std::string raw = ar.req.get_param_value("codes");
    if (raw.size() > 200) throw bad_input("'codes' çok uzun.", "'codes' is too long.");
    for (auto& c : split(raw, ',')) {
      std::string code = trim(c);
      if (code.empty()) continue;
      if (!is_rate_code(code))
        throw bad_input("'codes' yalnız büyük harfli kodlar içerebilir (ör. USD,EUR).", "'codes' can hold only capital-letter codes (e.g. USD,EUR).");
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    if (codes.size() > 8) throw bad_input("'codes' en çok 8 kod içerebilir.", "'codes' can hold at most 8 codes.");
    send_json(ar.res, 200, widget_rates(ctx_.db, codes));
  });

  on_account(svr, "GET", "/widgets/news", [this](AccountRequest& ar) {
    std::string source = ar.req.get_param_value("source");
    if (source.size() > 40) throw bad_input("'source' çok uzun.", "'source' is too long.");
    int count = 5;
    if (std::string c = ar.req.get_param_value("count"); !c.empty()) {
      if (c.size() > 2 || c.find_first_not_of("0123456789") != std::string::npos || std::stoi(c) < 1 || std::stoi(c) > 20)
        throw bad_input("'count' 1 ile 20 arasında bir tam sayı olmalı.", "'count' must be an integer from 1 to 20.");
      count = std::stoi(c);
    }
    send_json(ar.res, 200, widget_news(ctx_.db, source, count));
  });

  on_account(svr, "GET", "/widgets/logins", [this](AccountRequest& ar) {
    auto list = ctx_.db.read([&](Conn& c) { return recent_sign_ins(c, ar.account.id, ar.caller.session.id, kSignInsShown); });
    json out = json::array();
    for (auto& e : list)
      out.push_back({{"platform", e.platform},
                     {"name", e.name},
                     {"at", e.at},
                     {"ip", e.ip.empty() ? json(nullptr) : json(e.ip)},
                     {"current", e.current}});
    send_json(ar.res, 200, out);
  });
}

}  // namespace ov
