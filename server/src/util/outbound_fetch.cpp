#include "util/outbound_fetch.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>

#include <cctype>
#include <cstdlib>

#include "util/text.h"

namespace ov {

namespace {

constexpr int kMaxRedirects = 3;

struct Parts {
  std::string scheme, host, path;
  int port = 0;
};

std::optional<Parts> split(const std::string& url, bool allow_private) {
  size_t at = url.find("://");
  if (at == std::string::npos) return std::nullopt;
  Parts p;
  p.scheme = lower_ascii(url.substr(0, at));
  if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
  std::string rest = url.substr(at + 3);
  size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  p.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (size_t hash = p.path.find('#'); hash != std::string::npos) p.path = p.path.substr(0, hash);
  if (p.path.empty() || p.path[0] != '/') p.path = "/" + p.path;
  if (authority.find('@') != std::string::npos || authority.empty()) return std::nullopt;
  for (unsigned char ch : p.path)
    if (ch <= 0x20 || ch == 0x7f) return std::nullopt;
  p.port = p.scheme == "https" ? 443 : 80;
  if (size_t colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos) {
    std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    p.port = std::atoi(port.c_str());
    authority = authority.substr(0, colon);
  }
  if (p.port < 1 || p.port > 65535) return std::nullopt;
  p.host = lower_ascii(authority);
  if (p.host.empty()) return std::nullopt;
  for (unsigned char ch : p.host)
    if (!(std::isalnum(ch) || ch == '.' || ch == '-')) return std::nullopt;
  if (p.host.find('.') == std::string::npos && !allow_private) return std::nullopt;
  return p;
}

bool public_v4(uint32_t a) {
  auto in = [&](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return !(in(0x00000000, 8) || in(0x0a000000, 8) || in(0x7f000000, 8) || in(0xa9fe0000, 16) || in(0xac100000, 12) ||
           in(0xc0a80000, 16) || in(0x64400000, 10) || in(0xc0000000, 24) || in(0xc6120000, 15) || a >= 0xe0000000);
}

bool public_v6(const in6_addr& a) {
  const uint8_t* b = a.s6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_MULTICAST(&a))
    return false;
  if ((b[0] & 0xfe) == 0xfc) return false;  // unique local
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    uint32_t v4 = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
    return public_v4(v4);
  }
  return true;
}

// The address to connect to: the host's first address, refused unless every one is public.
FetchFailure resolve(const std::string& host, bool allow_private, std::string& chosen) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return FetchFailure::not_found;
  bool ok = true;
  for (addrinfo* r = res; r; r = r->ai_next) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (r->ai_family == AF_INET) {
      auto* sa = reinterpret_cast<sockaddr_in*>(r->ai_addr);
      ok = ok && public_v4(ntohl(sa->sin_addr.s_addr));
      inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf);
    } else if (r->ai_family == AF_INET6) {
      auto* sa = reinterpret_cast<sockaddr_in6*>(r->ai_addr);
      ok = ok && public_v6(sa->sin6_addr);
      inet_ntop(AF_INET6, &sa->sin6_addr, buf, sizeof buf);
    }
    if (chosen.empty() && buf[0]) chosen = buf;
  }
  freeaddrinfo(res);
  if (chosen.empty()) return FetchFailure::not_found;
  if (!ok && !allow_private) return FetchFailure::refused_address;
  return FetchFailure::none;
}

}  // namespace

bool fetchable_url(const std::string& url, bool allow_private) { return split(trim(url), allow_private).has_value(); }

FetchResult fetch_url(const std::string& url, const FetchLimits& limits) {
  FetchResult out;
  std::string current = trim(url);
  if (!split(current, limits.allow_private)) {
    out.failure = FetchFailure::bad_address;
    return out;
  }
  auto started = std::chrono::steady_clock::now();
  auto left = [&] { return limits.total - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started); };
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    Parts p = *split(current, limits.allow_private);
    std::string ip;
    if (auto f = resolve(p.host, limits.allow_private, ip); f != FetchFailure::none) {
      out.failure = f;
      return out;
    }
    httplib::Client cli(p.scheme + "://" + p.host + ":" + std::to_string(p.port));
    // Connect to the address that was checked, not to whatever the name says a moment later.
    cli.set_hostname_addr_map({{p.host, ip}});
    // No single wait may outlast what is left of the whole time limit.
    auto cap = [&](int seconds) {
      auto ms = std::min<int64_t>(int64_t(seconds) * 1000, std::max<int64_t>(left().count(), 1));
      return std::chrono::milliseconds(ms);
    };
    cli.set_connection_timeout(cap(limits.connect_seconds));
    cli.set_read_timeout(cap(limits.read_seconds));
    cli.set_write_timeout(cap(limits.connect_seconds));
    cli.set_follow_location(false);
    std::string body;
    bool too_big = false, too_slow = false;
    auto res = cli.Get(
        p.path, httplib::Headers{{"Accept", limits.accept}, {"User-Agent", "orvane-server"}},
        [&](const char* data, size_t len) {
          if (body.size() + len > limits.max_bytes) return !(too_big = true);
          if (left().count() <= 0) return !(too_slow = true);
          body.append(data, len);
          return true;
        });
    if (too_big) out.failure = FetchFailure::too_large;
    else if (too_slow || (!res && (res.error() == httplib::Error::Read || res.error() == httplib::Error::ConnectionTimeout)))
      out.failure = FetchFailure::timeout;
    else if (!res) out.failure = FetchFailure::no_connection;
    if (out.failure != FetchFailure::none) return out;
    if (res->status >= 300 && res->status < 400 && res->has_header("Location")) {
      std::string loc = res->get_header_value("Location");
      if (loc.rfind("/", 0) == 0) loc = p.scheme + "://" + p.host + ":" + std::to_string(p.port) + loc;
      if (!split(loc, limits.allow_private)) {
        out.failure = FetchFailure::bad_redirect;
        return out;
      }
      current = loc;
      continue;
    }
    out.status = res->status;
    if (res->status != 200) {
      out.failure = FetchFailure::status;
      return out;
    }
    out.body = std::move(body);
    out.content_type = res->get_header_value("Content-Type");
    return out;
  }
  out.failure = FetchFailure::too_many_redirects;
  return out;
}

}  // namespace ov
