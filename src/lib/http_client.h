#pragma once
// Settings of one of the host's two HTTP clients and the shared libcurl state
// behind it (connection reuse, DNS and TLS session caches, the trust store).
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/transfer_loop.h"

namespace orvane {

struct HttpClientSettings {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{15000};
  // Longest silence between two received pieces; zero means none. Enforced by
  // the stream reader (libcurl's low-speed limit averages, so it is not used).
  std::chrono::milliseconds read_timeout{0};
  // Development setting: CA certificates (PEM) trusted besides the system's
  // store; empty for the system store only. Unreadable or holding no
  // certificate: the constructor throws.
  std::string extra_ca_file;
};

class HttpClient {
 public:
  // Throws std::runtime_error when libcurl cannot be set up.
  explicit HttpClient(HttpClientSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientSettings& settings() const { return settings_; }
  // A new easy handle with this client's settings applied (HTTPS only, no
  // redirects, connect time-out, user agent, CA, shared caches).
  // The caller owns it and frees it with curl_easy_cleanup, before the client
  // itself goes (the handle refers to the client's shared state).
  // Handles come from a pool of idle ones, so that a request reuses the
  // connection an earlier one left open. Give each back with release_handle
  // (or free it with curl_easy_cleanup).
  void* new_handle() const;
  void release_handle(void* handle) const;

  // Runs a transfer of a handle of this client on one of the client's
  // transfer loops (started with the first transfer); `done` runs on the
  // loop's thread and must not block. The connections a loop opens are kept
  // by it for its next transfers.
  void start(void* handle, TransferLoop::Done done) const;

 private:
  // Idle handles kept for reuse. The connections of `api` transfers stay
  // with the transfer loops, not with a handle, so a burst that needs more
  // handles than this closes none of them.
  static constexpr size_t kMaxIdleHandles = 16;
  HttpClientSettings settings_;
  mutable std::mutex pool_mu_;
  mutable std::vector<void*> idle_;
  struct Share;
  std::unique_ptr<Share> share_;
  mutable std::once_flag loop_once_;
  mutable std::vector<std::unique_ptr<TransferLoop>> loops_;
};

}  // namespace orvane
