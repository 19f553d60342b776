#pragma once
// The rules a request path of the page must pass before the host sends it to
// the service, and the joining of an accepted path with the service origin.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::size_t kPathMinBytes = 4;
inline constexpr std::size_t kPathMaxBytes = 2048;

// Everything before the first '?' (the whole text when there is none).
std::string_view path_part(std::string_view path);

// Whether the path (with its query) passes the length, prefix, character and
// refused-sequence rules.
bool path_allowed(std::string_view path);

// "https://host[:port]" of a service base URL, as the URL parser writes it;
// nullopt when the base URL does not parse as an https URL.
std::optional<std::string> service_origin(std::string_view service_url);

// The full request URL for an accepted path, or nullopt when the path fails a
// rule or the parsed URL would leave the origin or its /v1/ tree.
std::optional<std::string> build_service_url(std::string_view origin, std::string_view path);

}  // namespace orvane
