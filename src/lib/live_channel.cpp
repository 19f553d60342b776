#include "lib/live_channel.h"

#include <curl/curl.h>

#include <algorithm>
#include <thread>

#include "lib/bounded_json.h"
#include "lib/http_client.h"
#include "lib/path_rules.h"
#include "lib/sse_parser.h"

namespace orvane {

using Json = nlohmann::json;

// After a long stream the delay starts again at kLiveDelayMin; otherwise it is the stored base
// held within its limits. The next base is twice the delay, up to kLiveDelayMax, and the stream
// length is cleared so that it counts only once.
int LiveBackoff::next_delay() {
  int delay = (connected_ && *connected_ >= kLiveLongStream) ? kLiveDelayMin
                                                             : std::clamp(base_, kLiveDelayMin, kLiveDelayMax);
  base_ = std::min(delay * 2, kLiveDelayMax);
  connected_.reset();
  return delay;
}

void use_real_clock(LiveDeps& deps) {
  deps.now = [] { return std::chrono::steady_clock::now(); };
  deps.sleep = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
}

void run_live_channel(const LiveDeps& d, std::uint64_t generation) {
  LiveBackoff backoff;
  auto current = [&] { return d.generation() == generation; };
  for (;;) {
    if (!current()) return;
    auto token = d.session();
    if (!token) return;
    auto url = build_service_url(d.origin, "/v1/live");
    if (!url) return;

    bool finished = false;  // the task ends: bye, or the generation moved on
    std::optional<std::chrono::steady_clock::time_point> opened;
    SseBuffer buffer;
    auto on_open = [&] {
      opened = d.now();
      buffer.reset();
    };
    auto on_block = [&](std::string_view block) {
      SseEvent ev = parse_event_block(block);
      if (!current()) {
        finished = true;
        return false;
      }
      if (ev.name == "bye") {
        d.emit("live-bye", nullptr);
        finished = true;
        return false;
      }
      if (ev.name == "mail") {
        ParsedJson value = parse_bounded_json(ev.data);
        if (value.ok()) d.emit("live-mail", value.value);
      }
      return true;
    };
    auto on_piece = [&](std::string_view piece) {
      if (!current()) {
        finished = true;
        return false;
      }
      return buffer.feed(piece, on_block) == SseBuffer::Result::Ok;
    };

    long status = d.transport(*url, *token, on_open, on_piece);
    if (finished) return;
    if (status == 401 || status == 403) return;
    if (status == 429) backoff.too_many_requests();
    if (status == 200 && opened) {
      auto open_for = std::chrono::duration_cast<std::chrono::seconds>(d.now() - *opened);
      backoff.stream_ended(open_for.count());
    }
    d.sleep(std::chrono::seconds(backoff.next_delay()));
  }
}

namespace {

struct LiveExchange {
  CURL* handle = nullptr;
  long status = 0;
  const std::function<void()>* on_open = nullptr;
  const std::function<bool(std::string_view)>* on_piece = nullptr;
  std::chrono::steady_clock::time_point last_data;
  std::chrono::milliseconds read_timeout{0};
};

size_t live_header(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<LiveExchange*>(user);
  ex->last_data = std::chrono::steady_clock::now();
  std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &code);
    // An interim 1xx answer also ends with a blank line, so only a final status is kept.
    if (code >= 200) {
      ex->status = code;
      if (code == 200) (*ex->on_open)();
    }
  }
  return size * n;
}

size_t live_body(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<LiveExchange*>(user);
  ex->last_data = std::chrono::steady_clock::now();
  // Returning less than was received makes libcurl abort; the status is already stored and still
  // reaches the caller.
  if (ex->status != 200) return 0;  // only the status of other answers matters
  return (*ex->on_piece)(std::string_view(data, size * n)) ? size * n : 0;
}

// Called about once a second, also while nothing arrives: the read time-out
// is the longest silence between two pieces.
int live_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<LiveExchange*>(user);
  // A quiet stream still notices soon that its task is over.
  if (ex->status == 200 && !(*ex->on_piece)(std::string_view{})) return 1;
  // With a limit of 30000 ms, a silence of 30001 ms aborts and one of exactly 30000 ms does not.
  if (ex->read_timeout.count() <= 0) return 0;
  return std::chrono::steady_clock::now() - ex->last_data > ex->read_timeout ? 1 : 0;
}

}  // namespace

LiveTransport curl_live_transport(std::shared_ptr<HttpClient> client) {
  return [client](const std::string& url, const std::string& token, const std::function<void()>& on_open,
                  const std::function<bool(std::string_view)>& on_piece) -> long {
    CURL* h = static_cast<CURL*>(client->new_handle());
    if (!h) return 0;
    LiveExchange ex;
    ex.handle = h;
    ex.on_open = &on_open;
    ex.on_piece = &on_piece;
    // Starts the silence clock before any byte arrives, so waiting for the answer is limited too.
    ex.last_data = std::chrono::steady_clock::now();
    ex.read_timeout = client->settings().read_timeout;
    std::string auth = "Authorization: Bearer " + token;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Accept: text/event-stream");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &live_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &live_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    // libcurl calls the progress function only while NOPROGRESS is off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &live_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    // The result code is not used: a stream cut off after its headers still reports 200, and 0
    // means that no final status arrived.
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    return ex.status;
  };
}

}  // namespace orvane
