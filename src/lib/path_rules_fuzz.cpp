// Fuzz target: the request path rules and the URL built from an accepted path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string origin = "https://svc.example:8443";
  const bool allowed = orvane::path_allowed(path);
  auto url = orvane::build_service_url(origin, path);
  // A URL exists only for an allowed path, and it stays on the origin under /v1/.
  if (url && !allowed) std::abort();
  if (url && url->rfind(origin + "/v1/", 0) != 0) std::abort();
  if (allowed && orvane::path_part(path).find("..") != std::string::npos) std::abort();
  return 0;
}
