#pragma once
// The host's shared state: created once before the first window exists and never
// replaced. One lock per field, atomics for the flags; no code holds two locks.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/guarded.h"
#include "lib/http_client.h"

namespace orvane {

struct AppState {
  std::shared_ptr<HttpClient> api_client;   // immutable after start
  std::shared_ptr<HttpClient> live_client;  // immutable after start
  Guarded<std::optional<std::string>> session;
  std::atomic<std::uint64_t> live_generation{0};
  Guarded<std::set<std::string>> busy_windows;
  Guarded<std::set<std::string>> saved_files;
  Guarded<bool> close_to_tray{true};
  std::atomic<bool> pending_work{false};
  std::atomic<bool> quitting{false};
};

// The update found by the last successful check (filled by the updater).
struct PendingUpdate {
  Guarded<std::optional<nlohmann::json>> update;
};

// Launch requests waiting for the page: {kind: "mailto"|"eml"|"error", ...}.
struct Launches {
  Guarded<std::deque<nlohmann::json>> queue;
};

}  // namespace orvane
