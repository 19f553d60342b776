#pragma once
// The side bar's outside information: weather, city search, exchange rates and news, read
// from the providers the operator set up (the `widget_providers` setting, PUT on the admin
// interface) and kept for a while. Without a provider, or when it fails, the answer is an
// ApiError saying so: 503 widget_not_configured, 502 widget_unavailable. Nothing is made up.
//
// Provider addresses must be public http(s) addresses unless the server was started with
// ORVANE_SERVER_WIDGETS_PRIVATE=1 (tests serve fixture providers on loopback).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

// The operator's providers, checked and with their defaults; throws ApiError (400) on bad input.
json check_widget_providers(const json& body);
json widget_providers(Db& db);
// Stores checked providers and forgets everything fetched before.
void put_widget_providers(Db& db, const json& body);

struct WeatherQuery {
  std::optional<double> lat, lon;
  std::string city;
  std::string units = "metric";
};

// {code, night, temp, min, max, humidity, wind, units, city, description}
json widget_weather(Db& db, const WeatherQuery& q);
// [{name, lat, lon, country, countryName, state}]
json widget_cities(Db& db, const std::string& q);
// {rates: [{code, name, unit, rate, buy, sell}], available: [{code, name}]}; `codes` empty for
// the operator's default list.
json widget_rates(Db& db, const std::vector<std::string>& codes);
// {title, items, sources: [{id, name}], source}; `source` empty for the default, count 1-20.
json widget_news(Db& db, const std::string& source, int count);

// Forgets what was fetched (a changed provider setting).
void forget_widget_documents();

}  // namespace ov
