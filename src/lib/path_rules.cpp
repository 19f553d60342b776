/*
 * Decides which request paths are acceptable and joins them to the service origin. path_allowed
 * looks at the raw bytes without decoding them. build_service_url calls it first, then lets
 * libcurl's parser write out the joined URL and checks the prefix again, since the parser resolves
 * dot segments. service_origin has the same parser write the origin, so that both sides of that
 * comparison have the same form.
 */
#include "lib/path_rules.h"

#include <curl/curl.h>

#include <memory>

namespace orvane {

namespace {

// Plain ASCII ranges do not depend on the locale and leave out every byte of a non-ASCII letter.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool path_char(char c) { return is_alnum(c) || c == '%' || c == '-' || c == '.' || c == '/' || c == '_'; }

// '?' is not in the set, so a second question mark is refused.
bool query_char(char c) {
  switch (c) {
    case '%': case '&': case '*': case '+': case '-': case '.': case '=': case '_': case '~': return true;
    default: return is_alnum(c);
  }
}

// Only hay is lowered, so needle must already be lower case.
bool contains_ci(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool eq = true;
    for (std::size_t k = 0; k < needle.size() && eq; ++k) {
      char c = hay[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      eq = c == needle[k];
    }
    if (eq) return true;
  }
  return false;
}

// Frees the URL handle on every return path.
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Copies the text and frees libcurl's buffer; a part that is absent or cannot be read gives
// nullopt.
std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

}  // namespace

std::string_view path_part(std::string_view path) {
  auto q = path.find('?');
  return q == std::string_view::npos ? path : path.substr(0, q);
}

bool path_allowed(std::string_view path) {
  if (path.size() < kPathMinBytes || path.size() > kPathMaxBytes) return false;
  if (path.substr(0, 4) != "/v1/") return false;
  std::string_view p = path_part(path);
  // For "/v1/a?" the query begins at the very end of the text and is empty, which passes.
  std::string_view q = p.size() < path.size() ? path.substr(p.size() + 1) : std::string_view{};
  // These sequences are refused only before the '?'; "/v1/search?q=.." is accepted.
  if (p.find("..") != std::string_view::npos || p.find("//") != std::string_view::npos) return false;
  // path_char lets '%' through, so the encoded forms need a test of their own.
  for (std::string_view bad : {"%2e", "%2f", "%5c", "%00"}) {
    if (contains_ci(p, bad)) return false;
  }
  for (char c : p) {
    if (!path_char(c)) return false;
  }
  for (char c : q) {
    if (!query_char(c)) return false;
  }
  return true;
}

std::optional<std::string> service_origin(std::string_view service_url) {
  Url u(curl_url());
  if (!u) return std::nullopt;
  // libcurl needs a terminated string, which a string_view does not promise.
  std::string s(service_url);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = get_part(u.get(), CURLUPART_SCHEME);
  if (!scheme || *scheme != "https") return std::nullopt;
  // Keep only scheme, host and port, then let the parser write it out.
  if (curl_url_set(u.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK) return std::nullopt;
  curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  auto full = get_part(u.get(), CURLUPART_URL);
  if (!full || full->empty() || full->back() != '/') return std::nullopt;
  // The path was set to "/", so one slash is removed; accepted paths bring their own.
  full->pop_back();
  return full;
}

std::optional<std::string> build_service_url(std::string_view origin, std::string_view path) {
  if (!path_allowed(path)) return std::nullopt;
  std::string joined = std::string(origin) + std::string(path);
  Url u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, joined.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto written = get_part(u.get(), CURLUPART_URL);
  if (!written) return std::nullopt;
  std::string prefix = std::string(origin) + "/v1/";
  // "/v1/./a" is written as "/v1/a" and passes; a result outside the origin's /v1/ tree is
  // refused.
  if (written->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return written;
}

}  // namespace orvane
