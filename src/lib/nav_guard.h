#pragma once
// The navigation guard: every navigation of every web view of the program is
// asked here, and only the program's own pages, object addresses those pages
// made (blob: with their origin) and about: are allowed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct ParsedUrl {
  std::string scheme;  // lower case, without ':'
  std::string host;    // lower case, without port or user info; empty when none
  std::optional<int> port;
  std::string rest;    // path, query and fragment
};

std::optional<ParsedUrl> parse_url(std::string_view url);

struct NavOrigins {
  // http/https hosts under which the shell serves the program's own pages.
  std::vector<std::string> local_http_hosts;
  // The shell's own page scheme and its host ("orvane", "localhost").
  std::string page_scheme;
  std::string page_host;
};

bool nav_allowed(std::string_view url, const NavOrigins& origins);

}  // namespace orvane
