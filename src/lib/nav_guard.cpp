/*
 * Splits a URL into its parts and decides whether a web view may go there. nav_allowed parses
 * first and then tests scheme by scheme; text that does not parse or matches no branch is refused.
 * A blob address is judged by the address inside it, through a second call. Parsing lowers scheme
 * and host, so the entries in NavOrigins must be lower case to match.
 */
#include "lib/nav_guard.h"

#include <algorithm>
#include <cctype>

namespace orvane {

namespace {
std::string lower(std::string_view s) {
  // The unsigned char parameter matters, because std::tolower is undefined for negative char
  // values.
  std::string o(s);
  std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return o;
}
}  // namespace

// A host exists only after "//": "about:blank" gives an empty host and the rest "blank".
std::optional<ParsedUrl> parse_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  ParsedUrl p;
  p.scheme = lower(scheme);
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    p.rest = end == std::string_view::npos ? "" : std::string(rest.substr(end));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // From here authority shrinks to the port with its colon, or to nothing. "[::1]:80" gives the
    // host "[::1]" and ":80"; the brackets keep the address's own colons from being taken for a
    // port.
    if (!host.empty() && host[0] == '[') {
      auto close = host.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view after = host.substr(close + 1);
      host = host.substr(0, close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        authority = after;
      } else {
        authority = {};
      }
    } else if (auto pc = host.rfind(':'); pc != std::string_view::npos) {
      authority = host.substr(pc);
      host = host.substr(0, pc);
    } else {
      authority = {};
    }
    if (!authority.empty()) {
      std::string_view digits = authority.substr(1);
      // A colon without digits is accepted and leaves the port unset.
      if (!digits.empty()) {
        int port = 0;
        for (char c : digits) {
          if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
          port = port * 10 + (c - '0');
          // Tested after each digit, so a long run of digits is refused before the int can
          // overflow.
          if (port > 65535) return std::nullopt;
        }
        p.port = port;
      }
    }
    p.host = lower(host);
  } else {
    p.rest = std::string(rest);
  }
  return p;
}

bool nav_allowed(std::string_view url, const NavOrigins& origins) {
  auto p = parse_url(url);
  if (!p) return false;
  if (p->scheme == "about") return true;
  // An object address made by one of the program's own pages (a previewed PDF
  // in a frame) carries that page's origin: "blob:orvane://localhost/…".
  if (p->scheme == "blob") {
    std::string_view inner = url.substr(url.find(':') + 1);
    auto q = parse_url(inner);
    // Refusing an inner blob limits the recursion to one level; "blob:about:blank" is refused
    // although about: alone is allowed.
    return q && q->scheme != "blob" && q->scheme != "about" && nav_allowed(inner, origins);
  }
  if (p->scheme == "http" || p->scheme == "https") {
    // The whole host must be equal and the port is not compared, so a local server may use any
    // port.
    return !p->host.empty() &&
           std::find(origins.local_http_hosts.begin(), origins.local_http_hosts.end(), p->host) != origins.local_http_hosts.end();
  }
  // An empty page_scheme switches this branch off.
  if (!origins.page_scheme.empty() && p->scheme == origins.page_scheme) return p->host == origins.page_host;
  return false;
}

}  // namespace orvane
