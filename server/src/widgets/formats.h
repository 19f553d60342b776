#pragma once
// The documents the operator's widget providers answer with, read into the widget answers.
// Everything a provider sends is outside input: numbers must be finite, texts are valid UTF-8
// without control characters and cut to a length, lists are cut to a count, and nesting is
// bounded. A document that is not of the expected form reads as nullopt (never as zeros).
//
//   weather   JSON {city, code, night, temp, min, max, humidity, wind, description}
//   cities    JSON [{name, lat, lon, country, countryName, state}]
//   rates     JSON {rates: [{code, name, unit, rate, buy, sell}]}
//   news      RSS 2.0 or Atom 1.0
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ov {

using json = nlohmann::json;

// Provider documents nest at most this deep (JSON arrays/objects, XML elements).
constexpr int kWidgetDocDepth = 16;
constexpr size_t kMaxCities = 20;
constexpr size_t kMaxRates = 60;
constexpr size_t kMaxNewsItems = 20;

// {code, night, temp, min, max, humidity, wind, city, description} (numbers or null; `city`
// falls back to `asked_city`). nullopt when the document is no weather object or has no code.
std::optional<json> read_weather(std::string_view doc, const std::string& asked_city);

// [{name, lat, lon, country, countryName, state}], entries without a name or coordinates left out.
std::optional<json> read_cities(std::string_view doc);

// [{code, name, unit, rate, buy, sell}] in the provider's order; codes are 3 to 5 capital
// letters, each once.
std::optional<json> read_rates(std::string_view doc);

// {title, items: [{title, link, date}]} of an RSS or Atom feed; `link` is an http(s) address or
// null, `date` epoch ms or null. nullopt when the document is no feed.
std::optional<json> read_feed(std::string_view doc);

// A currency code as the rates use them (3 to 5 of A-Z).
bool is_rate_code(std::string_view code);

}  // namespace ov
