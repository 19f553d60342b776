// orvane-server [--data DIR] [--listen HOST:PORT] [--admin HOST:PORT] [--demo]
// orvane-server deliver --data DIR --to ADDRESS < message.eml
// orvane-server fill --data DIR --to ADDRESS --count N [--folder PATH_OR_ROLE]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "app/server.h"
#include "util/crypto.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: orvane-server [--data DIR] [--listen HOST:PORT] [--admin HOST:PORT] [--demo]\n"
               "       orvane-server deliver --data DIR --to ADDRESS < message.eml\n"
               "       orvane-server fill --data DIR --to ADDRESS --count N [--folder PATH_OR_ROLE]\n"
               "environment: ORVANE_SERVER_ARGON=interactive|moderate|test (password hashing cost)\n");
}

// Splits at the last colon, so an IPv6 host keeps its own colons: "[::1]:8080" gives host "::1"
// and port 8080. The host is assigned before the port is checked, so callers must not use it after
// a false result.
bool split_host_port(const std::string& v, std::string& host, int& port) {
  auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = v.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  long p = std::strtol(v.c_str() + colon + 1, &end, 10);
  // A character left after the digits rejects the value, so "80x" fails.
  if (!end || *end || p < 0 || p > 65535) return false;
  port = static_cast<int>(p);
  return true;
}

}  // namespace

// Parses the arguments for one of three modes and hands over to the matching run function. Bad
// usage exits with 2, an exception from the work itself with 1, and otherwise the run function's
// result is the exit code.
int main(int argc, char** argv) {
  ov::ServerConfig cfg;
  cfg.data_dir = ov::default_data_dir();
  bool deliver = false, fill = false;
  std::string to, folder = "inbox";
  // Minus one means --count was not given, which keeps 0 usable as a real count.
  long long count = -1;
  int i = 1;
  if (argc > 1 && std::strcmp(argv[1], "deliver") == 0) {
    deliver = true;
    i = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "fill") == 0) {
    // Because fill also sets deliver, the server-only options are refused in both modes, and the
    // fill branch below has to be tested before the deliver branch.
    deliver = fill = true;  // takes the same --data/--to arguments
    i = 2;
  }
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Accepts both "--to=X" and "--to X". The second form advances i, so the loop does not read
    // the value as another option.
    auto value = [&](const char* name) -> std::string {
      std::string prefix = std::string(name) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orvane-server: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (a.rfind("--data", 0) == 0) {
      cfg.data_dir = value("--data");
    } else if (!deliver && a.rfind("--listen", 0) == 0) {
      if (!split_host_port(value("--listen"), cfg.listen_host, cfg.listen_port)) {
        std::fprintf(stderr, "orvane-server: --listen wants HOST:PORT\n");
        return 2;
      }
    } else if (!deliver && a.rfind("--admin", 0) == 0) {
      if (!split_host_port(value("--admin"), cfg.admin_host, cfg.admin_port)) {
        std::fprintf(stderr, "orvane-server: --admin wants HOST:PORT\n");
        return 2;
      }
    } else if (!deliver && a == "--demo") {
      cfg.demo = true;
    } else if (deliver && a.rfind("--to", 0) == 0) {
      to = value("--to");
    } else if (fill && a.rfind("--count", 0) == 0) {
      std::string v = value("--count");
      char* end = nullptr;
      count = std::strtoll(v.c_str(), &end, 10);
      // The end-pointer check refuses trailing text, and the range check bounds how many messages
      // one run can ask for.
      if (!end || *end || count < 0 || count > 10000000) {
        std::fprintf(stderr, "orvane-server fill: --count wants a number from 0 to 10000000\n");
        return 2;
      }
    } else if (fill && a.rfind("--folder", 0) == 0) {
      folder = value("--folder");
    } else {
      std::fprintf(stderr, "orvane-server: unknown argument '%s'\n", a.c_str());
      usage();
      return 2;
    }
  }
  // atoi gives 0 for text that is not a number, so such a value leaves the configured interval as
  // it was.
  if (const char* p = std::getenv("ORVANE_SERVER_LIVE_PING_MS"); p && std::atoi(p) > 0) cfg.live_ping_ms = std::atoi(p);
  try {
    // Set before any mode runs, so that hashing done there uses the chosen cost. It sits inside
    // the try so that an exception here is reported like the others.
    if (const char* e = std::getenv("ORVANE_SERVER_ARGON"); e && *e) ov::set_argon_cost(e);
    if (fill) {
      if (to.empty() || count < 0) {
        std::fprintf(stderr, "orvane-server fill: --to ADDRESS and --count N are required\n");
        return 2;
      }
      return ov::run_fill(cfg.data_dir, to, count, folder);
    }
    if (deliver) {
      if (to.empty()) {
        std::fprintf(stderr, "orvane-server deliver: --to ADDRESS is required\n");
        return 2;
      }
      // Stream buffer iterators copy standard input byte for byte; formatted reading would skip
      // whitespace and damage the message.
      std::string raw((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
      if (raw.empty()) {
        std::fprintf(stderr, "orvane-server deliver: no message on standard input\n");
        return 2;
      }
      return ov::run_deliver(cfg.data_dir, to, raw);
    }
    return ov::run_server(cfg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-server: %s\n", e.what());
    return 1;
  }
}
