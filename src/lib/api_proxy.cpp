#include "lib/api_proxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <future>

#include "lib/bounded_json.h"
#include "lib/charset.h"
#include "lib/credentials.h"
#include "lib/http_client.h"
#include "lib/path_rules.h"
#include "lib/service_names.h"

namespace orvane {

using Json = nlohmann::json;

// Exact, case-sensitive match: "get" and "GET " are refused.
bool api_method_allowed(std::string_view m) {
  return m == "GET" || m == "PUT" || m == "POST" || m == "PATCH" || m == "DELETE";
}

// A missing value gets the default, while 0 is a value and is raised to 1000. The clamp runs on
// the unsigned number before the conversion, so even UINT64_MAX ends at 180000 instead of turning
// negative.
std::chrono::milliseconds api_timeout(std::optional<std::uint64_t> ms) {
  if (!ms) return std::chrono::milliseconds(kApiTimeoutDefaultMs);
  return std::chrono::milliseconds(std::clamp(*ms, kApiTimeoutMinMs, kApiTimeoutMaxMs));
}

std::vector<std::string> api_headers(const std::optional<std::string>& lang, const std::optional<std::string>& token,
                                     bool has_body) {
  std::vector<std::string> h;
  h.emplace_back("Accept: application/json");
  // Only the exact text "en" selects English; the page's string itself never enters the header.
  h.emplace_back(std::string("Accept-Language: ") + (lang && *lang == "en" ? "en" : "tr"));
  h.emplace_back(std::string("X-OV-Surum: ") + kClientVersion);
  if (token) h.emplace_back("Authorization: Bearer " + *token);
  if (has_body) h.emplace_back("Content-Type: application/json");
  return h;
}

namespace {

struct Exchange {
  HttpAnswer answer;
  bool headers_done = false;
  CURL* handle = nullptr;
  const BodySink* sink = nullptr;  // null: the body is gathered into the answer
  curl_slist* headers = nullptr;

  ~Exchange() { curl_slist_free_all(headers); }
  // The answer once the transfer has ended with libcurl's `rc`.
  HttpAnswer end(CURLcode rc) {
    if (!headers_done) return HttpAnswer{};
    answer.body_complete = rc == CURLE_OK;
    return std::move(answer);
  }
};

// A header line's value: what follows the name and colon, without the white space around it.
std::string_view header_value(std::string_view line, size_t name_and_colon) {
  std::string_view v = line.substr(name_and_colon);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
  return v;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    ex->answer.content_type.clear();  // a new response (after an interim 1xx)
    ex->answer.content_length.reset();
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      ex->headers_done = true;
      ex->answer.status = code;
    }
  } else if (starts_with_ascii_ci(line, "content-type:")) {
    ex->answer.content_type = std::string(header_value(line, 13));
  } else if (starts_with_ascii_ci(line, "content-length:")) {
    std::string_view v = header_value(line, 15);
    std::uint64_t length = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
    if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) ex->answer.content_length = length;
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view piece(data, size * n);
  if (!ex->sink) {
    ex->answer.body.append(piece);
    return piece.size();
  }
  // Anything short of the whole piece makes libcurl end the transfer.
  return (*ex->sink)(ex->answer, piece) ? piece.size() : 0;
}

// Sets a client's handle up for one request, answered into `ex`.
void prepare(CURL* h, const OutgoingRequest& r, Exchange& ex) {
  ex.handle = h;
  for (const auto& line : r.headers) ex.headers = curl_slist_append(ex.headers, line.c_str());
  // libcurl's own additions that are not ours to send.
  ex.headers = curl_slist_append(ex.headers, "Expect:");
  if (!r.body) ex.headers = curl_slist_append(ex.headers, "Content-Type:");
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  if (r.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // Bodiless PUT/POST/PATCH/DELETE still carry Content-Length: 0.
    const std::string& body = r.body ? *r.body : std::string();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, ex.headers);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
}

}  // namespace

StreamTransport curl_stream_transport(std::shared_ptr<HttpClient> client) {
  return [client](const OutgoingRequest& r, const BodySink& sink) -> HttpAnswer {
    CURL* h = static_cast<CURL*>(client->new_handle());
    if (!h) return {};
    Exchange ex;
    ex.sink = &sink;
    prepare(h, r, ex);
    CURLcode rc = curl_easy_perform(h);
    client->release_handle(h);
    return ex.end(rc);
  };
}

Transport curl_transport(std::shared_ptr<HttpClient> client) {
  return [client](const OutgoingRequest& r, AnswerDone done) {
    CURL* h = static_cast<CURL*>(client->new_handle());
    if (!h) return done(HttpAnswer{});
    auto ex = std::make_shared<Exchange>();
    prepare(h, r, *ex);
    client->start(h, [client, ex, done = std::move(done)](void* handle, int rc) {
      client->release_handle(handle);
      done(ex->end(static_cast<CURLcode>(rc)));
    });
  };
}

Json parse_answer_body(const HttpAnswer& a) {
  if (!a.body_complete) return nullptr;
  std::string text = decode_body(a.body, a.content_type);
  if (text.empty()) return nullptr;
  // An answer nested too deep to carry is unreadable like any other.
  ParsedJson parsed = parse_bounded_json(text);
  if (!parsed.ok()) return nullptr;
  return std::move(parsed.value);
}

// One request between its start and its answer.
struct ApiProxy::Pending {
  std::string method;
  std::string part;  // the path before its query
  bool sign_in = false;
  std::optional<std::string> token;  // the session the request carries
  std::optional<std::string> lang;
  OutgoingRequest out;
  Result done;
};

ApiProxy::ApiProxy(std::string origin, Credentials& credentials, Transport transport, BlockingExecutor blocking)
    : origin_(std::move(origin)),
      credentials_(credentials),
      transport_(std::move(transport)),
      blocking_(blocking ? std::move(blocking) : [](std::function<void()> fn) { fn(); }) {}

std::optional<Json> ApiProxy::call(const ApiRequest& req) {
  std::promise<std::optional<Json>> result;
  start(req, [&result](std::optional<Json> r) { result.set_value(std::move(r)); });
  return result.get_future().get();
}

void ApiProxy::start(const ApiRequest& req, Result done) {
  if (!api_method_allowed(req.method)) return done(std::nullopt);
  auto url = build_service_url(origin_, req.path);
  if (!url) return done(std::nullopt);
  auto p = std::make_shared<Pending>();
  p->method = req.method;
  p->part = std::string(path_part(req.path));
  p->sign_in = req.method == "POST" && p->part == "/v1/accounts";
  p->token = credentials_.session();
  p->lang = req.lang;
  p->out.method = req.method;
  p->out.url = std::move(*url);
  p->out.timeout = api_timeout(req.timeout_ms);
  p->done = std::move(done);
  if (req.body.is_null()) return send(std::move(p), nullptr);
  // A body is written out away from the caller's thread (an upload may carry
  // tens of megabytes), and the stored trust token goes into a sign-in:
  // looking it up waits for the store.
  blocking_([this, p, body = req.body]() mutable {
    if (p->sign_in && body.is_object()) {
      body.erase("trustToken");
      auto email = body.find("email");
      if (email != body.end() && email->is_string()) {
        if (auto trust = credentials_.trust_lookup(email->get<std::string>())) body["trustToken"] = *trust;
      }
    }
    send(std::move(p), std::move(body));
  });
}

void ApiProxy::send(std::shared_ptr<Pending> p, Json body) {
  p->out.headers = api_headers(p->lang, p->token, !body.is_null());
  if (!body.is_null()) p->out.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The transport's thread reads a small answer itself; what would hold it
  // up (the store, a long parse) goes to the blocking executor.
  transport_(p->out, [this, p](HttpAnswer answer) {
    if (!p->sign_in && answer.body.size() <= kReadInPlaceMax) return finish(*p, answer);
    blocking_([this, p, answer = std::move(answer)] { finish(*p, answer); });
  });
}

void ApiProxy::finish(const Pending& p, const HttpAnswer& answer) {
  if (answer.status == 0) return p.done(Json{{"status", 0}, {"body", nullptr}});
  Json value = parse_answer_body(answer);

  if (p.sign_in && answer.status == 201 && value.is_object()) {
    auto t = value.find("token");
    if (t != value.end() && t->is_string()) credentials_.store_session(t->get<std::string>());
    auto trust = value.find("trustToken");
    auto account = value.find("account");
    if (trust != value.end() && trust->is_string() && account != value.end() && account->is_object()) {
      auto email = account->find("email");
      if (email != account->end() && email->is_string()) {
        credentials_.trust_remember(email->get<std::string>(), trust->get<std::string>());
      }
    }
  }
  if (value.is_object()) {
    value.erase("token");
    value.erase("trustToken");
  }
  if (answer.status == 401 && p.token && value.is_object()) {
    auto code = value.find("code");
    if (code != value.end() && code->is_string() && *code == "no_session") credentials_.forget_session_if(p.token);
  }
  if (p.method == "DELETE" && p.part == "/v1/devices/me" && (answer.status == 204 || answer.status == 401)) {
    credentials_.forget_session_if(p.token);
  }
  p.done(Json{{"status", answer.status}, {"body", std::move(value)}});
}
}  // namespace orvane
