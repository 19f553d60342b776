#pragma once
// The `api` command: checks a request of the page, sends it to the service
// with the headers and the device session the host holds, and hands back the
// status and parsed body with the session secrets taken out.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

class Credentials;
class HttpClient;

inline constexpr const char* kInvalidRequest = "Geçersiz istek";
inline constexpr std::uint64_t kApiTimeoutDefaultMs = 30000;
inline constexpr std::uint64_t kApiTimeoutMinMs = 1000;
inline constexpr std::uint64_t kApiTimeoutMaxMs = 180000;

struct ApiRequest {
  std::string method;
  std::string path;
  nlohmann::json body;  // null: no body
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> lang;
};

bool api_method_allowed(std::string_view method);
std::chrono::milliseconds api_timeout(std::optional<std::uint64_t> timeout_ms);
// "Name: value" lines in the order they are sent.
std::vector<std::string> api_headers(const std::optional<std::string>& lang, const std::optional<std::string>& token,
                                     bool has_body);

// One request as it goes on the wire.
struct OutgoingRequest {
  std::string method;
  std::string url;
  std::vector<std::string> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{kApiTimeoutDefaultMs};
};

struct HttpAnswer {
  long status = 0;        // 0: no answer (not sent, no connection, TLS failure, time-out before headers)
  std::string content_type;
  std::string body;
  bool body_complete = false;  // false: the body could not be read to its end
  std::optional<std::uint64_t> content_length = std::nullopt;  // the Content-Length header, when the answer had one
};

// Hands an answer over once its exchange has ended, body included.
using AnswerDone = std::function<void(HttpAnswer)>;
// Sends a request and calls `done` once with the answer: later on a thread of
// its own, or before it returns.
using Transport = std::function<void(const OutgoingRequest&, AnswerDone done)>;
// Takes an answer's body piece by piece as it arrives, once its status and
// content type are known (`head`); false stops the transfer there.
using BodySink = std::function<bool(const HttpAnswer& head, std::string_view piece)>;
// Sends a request and streams the body to the sink; the answer comes back
// without the body, `body_complete` false when the transfer did not end
// cleanly (the sink stopped it included). Blocks for the whole transfer.
using StreamTransport = std::function<HttpAnswer(const OutgoingRequest&, const BodySink&)>;

// Sends requests on a client with libcurl, in the calling thread.
StreamTransport curl_stream_transport(std::shared_ptr<HttpClient> client);
// Sends requests on the client's transfer loop; `done` runs on the loop's
// thread. A request in flight holds the client.
Transport curl_transport(std::shared_ptr<HttpClient> client);

// The answer text as JSON: decoded by BOM or charset, null when it is empty,
// not JSON or was not read whole.
nlohmann::json parse_answer_body(const HttpAnswer& answer);

// Runs a task on a thread that may block (the credential store waits).
using BlockingExecutor = std::function<void(std::function<void()>)>;

class ApiProxy {
 public:
  // The result object {status, body}, or nullopt when the request is refused
  // ("Geçersiz istek"; nothing was sent).
  using Result = std::function<void(std::optional<nlohmann::json>)>;

  // `blocking` takes what must wait for the credential store (a sign-in),
  // the writing of a request's body and the reading of a large answer, so
  // that neither the caller's thread nor the transport's ever stalls; empty
  // runs them where they come up.
  ApiProxy(std::string origin, Credentials& credentials, Transport transport, BlockingExecutor blocking = {});
  // Starts one request and returns without waiting for the service; `done`
  // is called exactly once, from wherever the request ends. The proxy must
  // outlive the call.
  void start(const ApiRequest& req, Result done);
  // The same, waiting for the result (not on a thread the transport needs).
  std::optional<nlohmann::json> call(const ApiRequest& req);

  // An answer larger than this is read by the blocking executor.
  static constexpr std::size_t kReadInPlaceMax = 16 * 1024;

 private:
  struct Pending;
  void send(std::shared_ptr<Pending> p, nlohmann::json body);
  void finish(const Pending& p, const HttpAnswer& answer);

  std::string origin_;
  Credentials& credentials_;
  Transport transport_;
  BlockingExecutor blocking_;
};

}  // namespace orvane
