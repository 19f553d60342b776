#include "calendar/fetch.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "calendar/ics.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr int kMaxRedirects = 3;
constexpr auto kTimeLimit = std::chrono::seconds(45);

bool private_allowed() {
  const char* e = std::getenv("ORVANE_SERVER_SUBSCRIPTIONS_PRIVATE");
  return e && std::strcmp(e, "1") == 0;
}

struct Parts {
  std::string scheme, host, path;
  int port = 0;
};

std::optional<Parts> split(const std::string& url) {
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
  p.port = p.scheme == "https" ? 443 : 80;
  if (size_t colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos) {
    std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    p.port = std::atoi(port.c_str());
    authority = authority.substr(0, colon);
  }
  if (p.port < 1 || p.port > 65535) return std::nullopt;
  p.host = lower_ascii(authority);
  for (unsigned char ch : p.host)
    if (!(std::isalnum(ch) || ch == '.' || ch == '-')) return std::nullopt;
  if (p.host.find('.') == std::string::npos && !private_allowed()) return std::nullopt;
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

ApiError unreadable(const std::string& why_tr, const std::string& why_en) {
  return ApiError(502, "subscription_unreadable", "Takvim adresi okunamadı: " + why_tr,
                  "The calendar address could not be read: " + why_en);
}

// The address to connect to: the host's first address, refused unless public.
std::string resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
    throw unreadable("sunucu bulunamadı.", "the server was not found.");
  std::string chosen;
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
  if (chosen.empty()) throw unreadable("sunucu bulunamadı.", "the server was not found.");
  if (!ok && !private_allowed())
    throw ApiError(422, "subscription_address_refused", "Bu adrese abone olunamaz (yerel ağ adresi).",
                   "This address cannot be subscribed to (a local network address).");
  return chosen;
}

}  // namespace

std::string subscription_fetch_url(const std::string& url) {
  std::string u = trim(url);
  std::string low = lower_ascii(u.substr(0, 10));
  if (low.rfind("webcals://", 0) == 0) u = "https://" + u.substr(10);
  else if (low.rfind("webcal://", 0) == 0) u = "http://" + u.substr(9);
  return split(u) ? u : "";
}

std::string fetch_calendar_text(const std::string& url) {
  std::string current = subscription_fetch_url(url);
  if (current.empty()) throw bad_input("Geçerli bir takvim adresi girin.", "Enter a valid calendar address.");
  auto started = std::chrono::steady_clock::now();
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    Parts p = *split(current);
    std::string ip = resolve(p.host);
    httplib::Client cli(p.scheme + "://" + p.host + ":" + std::to_string(p.port));
    // Connect to the address that was checked, not to whatever the name says a moment later.
    cli.set_hostname_addr_map({{p.host, ip}});
    cli.set_connection_timeout(10, 0);
    cli.set_read_timeout(20, 0);
    cli.set_write_timeout(10, 0);
    cli.set_follow_location(false);
    std::string body;
    bool too_big = false, too_slow = false;
    auto res = cli.Get(
        p.path, httplib::Headers{{"Accept", "text/calendar, */*"}, {"User-Agent", "orvane-server"}},
        [&](const char* data, size_t len) {
          if (body.size() + len > kMaxSubscriptionBytes) return !(too_big = true);
          if (std::chrono::steady_clock::now() - started > kTimeLimit) return !(too_slow = true);
          body.append(data, len);
          return true;
        });
    if (too_big) throw unreadable("takvim çok büyük (en çok 5 MB).", "the calendar is too large (at most 5 MB).");
    if (too_slow || (!res && res.error() == httplib::Error::Read))
      throw unreadable("sunucu zamanında yanıt vermedi.", "the server did not answer in time.");
    if (!res) throw unreadable("bağlantı kurulamadı.", "no connection could be made.");
    if (res->status >= 300 && res->status < 400 && res->has_header("Location")) {
      std::string loc = res->get_header_value("Location");
      if (loc.rfind("/", 0) == 0) loc = p.scheme + "://" + p.host + ":" + std::to_string(p.port) + loc;
      if (!split(loc)) throw unreadable("geçersiz yönlendirme.", "an invalid redirect.");
      current = loc;
      continue;
    }
    if (res->status != 200)
      throw unreadable("sunucu " + std::to_string(res->status) + " yanıtı verdi.",
                       "the server answered " + std::to_string(res->status) + ".");
    return body;
  }
  throw unreadable("çok fazla yönlendirme.", "too many redirects.");
}

}  // namespace ov
