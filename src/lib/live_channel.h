#pragma once
// The live channel: one long-lived GET of /v1/live per task, reconnected with
// back-off, whose `mail` and `bye` events become the host events "live-mail"
// and "live-bye". A task ends when the live generation moves on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

class HttpClient;

inline constexpr int kLiveDelayMin = 5;       // s, first and smallest back-off
inline constexpr int kLiveDelayMax = 60;      // s
inline constexpr int kLiveDelayTooMany = 60;  // s, after a 429
inline constexpr int kLiveLongStream = 60;    // s open: the next delay is the smallest again

// The back-off state of one task.
class LiveBackoff {
 public:
  // A 429 answer: the next wait is the longest.
  void too_many_requests() { base_ = kLiveDelayTooMany; }
  // A stream that had stayed open this many whole seconds ended.
  void stream_ended(std::int64_t seconds_open) { connected_ = seconds_open; }
  // The wait before the next attempt; moves the schedule on.
  int next_delay();

 private:
  int base_ = kLiveDelayMin;
  std::optional<std::int64_t> connected_;
};

// One attempt at the stream. on_open runs when a 200 answer's headers are in;
// on_piece gets each received piece of that body (and an empty piece about
// once a second while the stream is quiet) and answers false to close the
// stream. The client's read time-out is the longest silence allowed between
// two pieces. Answers the status, 0 when no answer came.
using LiveTransport = std::function<long(const std::string& url, const std::string& token,
                                         const std::function<void()>& on_open,
                                         const std::function<bool(std::string_view piece)>& on_piece)>;

LiveTransport curl_live_transport(std::shared_ptr<HttpClient> client);

struct LiveDeps {
  std::string origin;  // https://host[:port] of the service
  std::function<std::uint64_t()> generation;
  std::function<std::optional<std::string>()> session;
  std::function<void(const std::string& event, const nlohmann::json& payload)> emit;
  LiveTransport transport;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::seconds)> sleep;
};

// Real clock and sleeping.
void use_real_clock(LiveDeps& deps);

// Runs one channel task until it ends. `generation` is the value of the live
// generation it was started with.
void run_live_channel(const LiveDeps& deps, std::uint64_t generation);

}  // namespace orvane
