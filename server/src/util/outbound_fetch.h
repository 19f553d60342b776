#pragma once
// Reading a document from an http(s) address on behalf of a user or the operator, within a
// time and size limit, from public addresses only: the name is resolved once, every address
// it gives must be public, and the connection goes to the address that was checked. Loopback
// and private networks are reached only when the caller allows them (test configurations).
#include <chrono>
#include <optional>
#include <string>

namespace ov {

struct FetchLimits {
  size_t max_bytes = 1u << 20;
  std::chrono::milliseconds total{45000};
  int connect_seconds = 10;
  int read_seconds = 20;
  const char* accept = "*/*";
  bool allow_private = false;
};

enum class FetchFailure {
  none,
  bad_address,      // not an http(s) address with a host name (holding a dot, unless private is allowed)
  refused_address,  // the name resolves to a loopback, private or link-local address
  not_found,        // the name does not resolve
  no_connection,
  timeout,
  too_large,
  bad_redirect,
  too_many_redirects,
  status,  // an answer other than 200; `status` holds it
};

struct FetchResult {
  FetchFailure failure = FetchFailure::none;
  int status = 0;
  std::string body, content_type;
  bool ok() const { return failure == FetchFailure::none; }
};

// Whether the address is one that may be fetched (http or https, a host, no user part).
bool fetchable_url(const std::string& url, bool allow_private);

FetchResult fetch_url(const std::string& url, const FetchLimits& limits);

}  // namespace ov
