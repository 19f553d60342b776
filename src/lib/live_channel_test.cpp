#include "lib/live_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "lib/http_client.h"
#include "lib/service_names.h"
#include "lib/sse_parser.h"
#include "lib/test_https_server.h"

namespace orvane {
namespace {

using Json = nlohmann::json;
using namespace std::chrono;

// One scripted attempt: the status, the pieces of a 200 body, and how long
// the stream stays open before it ends.
struct Attempt {
  long status = 0;
  std::vector<std::string> pieces = {};
  int open_seconds = 0;
  std::function<void()> during = nullptr;  // runs after the pieces (e.g. live_stop)
};

class LiveChannelTest : public ::testing::Test {
 protected:
  // The callbacks read the members at call time, so a test may change the session, script or
  // generation after construction.
  LiveChannelTest() {
    deps.origin = "https://svc.test";
    deps.generation = [this] { return generation.load(); };
    deps.session = [this] { return session; };
    deps.emit = [this](const std::string& ev, const Json& payload) { emitted.emplace_back(ev, payload); };
    deps.now = [this] { return steady_clock::time_point(seconds(clock)); };
    // Sleeping moves the clock, which is why the gaps in attempts_at include the back-off delays.
    deps.sleep = [this](seconds s) {
      sleeps.push_back(static_cast<int>(s.count()));
      clock += s.count();
    };
    deps.transport = [this](const std::string& url, const std::string& token, const std::function<void()>& on_open,
                            const std::function<bool(std::string_view)>& on_piece) -> long {
      // Recorded before the script is looked at, so the closing 401 counts too: seven scripted
      // failures give eight times.
      attempts_at.push_back(clock);
      urls.push_back(url);
      tokens.push_back(token);
      if (script.empty()) return 401;  // the end of every script
      Attempt a = script.front();
      script.pop_front();
      // Only a 200 opens a stream; for other statuses the pieces, the open time and the during
      // hook are ignored.
      if (a.status == 200) {
        on_open();
        for (const auto& p : a.pieces) {
          // A false answer drops the remaining pieces, but the hook and the open time still apply.
          if (!on_piece(p)) break;
        }
        if (a.during) a.during();
        clock += a.open_seconds;
      }
      return a.status;
    };
  }
  // The task gets the generation current at its start, so a later increment makes it an old one.
  void run() { run_live_channel(deps, generation.load()); }

  LiveDeps deps;
  std::atomic<std::uint64_t> generation{1};
  std::optional<std::string> session = "TOKEN";
  std::int64_t clock = 0;
  std::deque<Attempt> script;
  std::vector<std::int64_t> attempts_at;
  std::vector<int> sleeps;
  std::vector<std::string> urls, tokens;
  std::vector<std::pair<std::string, Json>> emitted;
};

// A stream of 60 s brings the delay back to 5 and the next failure gives 10, while one of 59 s
// counts as another failure and goes on from 10 to 20. After a 429 the delay stays at 60 until a
// long stream ends.
TEST(LiveBackoff, Schedule) {
  struct Step {
    enum { Fail, TooMany, Stream } what;
    int open = 0;
    int delay;
  };
  const std::vector<std::vector<Step>> cases = {
      {{Step::Fail, 0, 5}, {Step::Fail, 0, 10}, {Step::Fail, 0, 20}, {Step::Fail, 0, 40}, {Step::Fail, 0, 60},
       {Step::Fail, 0, 60}},
      {{Step::TooMany, 0, 60}, {Step::TooMany, 0, 60}, {Step::Fail, 0, 60}},
      {{Step::Fail, 0, 5}, {Step::Fail, 0, 10}, {Step::Stream, 60, 5}, {Step::Fail, 0, 10}},
      {{Step::Fail, 0, 5}, {Step::Fail, 0, 10}, {Step::Stream, 59, 20}},
      {{Step::TooMany, 0, 60}, {Step::Stream, 3600, 5}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A fresh object for each case, since each delay depends on the steps before it.
    LiveBackoff b;
    for (const auto& s : cases[i]) {
      // A Fail step reports nothing beforehand; it is a bare next_delay call.
      if (s.what == Step::TooMany) b.too_many_requests();
      if (s.what == Step::Stream) b.stream_ended(s.open);
      EXPECT_EQ(b.next_delay(), s.delay) << "case " << i;
    }
  }
}

TEST_F(LiveChannelTest, UnreachableServiceRetriesOnSchedule) {
  for (int i = 0; i < 7; ++i) script.push_back({0});
  run();
  // Running sums of the delays 5, 10, 20, 40, 60, 60, 60; the attempt at 255 meets the empty
  // script and ends the task.
  EXPECT_EQ(attempts_at, (std::vector<std::int64_t>{0, 5, 15, 35, 75, 135, 195, 255}));
  EXPECT_EQ(urls.front(), "https://svc.test/v1/live");
  EXPECT_EQ(tokens.front(), "TOKEN");
  EXPECT_TRUE(emitted.empty());
}

TEST_F(LiveChannelTest, StatusesAndStreamLengths) {
  script = {{429}, {500}, {200, {}, 61}, {503}, {200, {}, 10}, {403}};
  run();
  // 429 → 60; then 60 again (base capped); a minute-long stream → 5; then 10;
  // a short stream → 20; 403 ends the task.
  EXPECT_EQ(sleeps, (std::vector<int>{60, 60, 5, 10, 20}));
  // No seventh attempt: the 403 itself ended the task, not the empty script.
  EXPECT_EQ(attempts_at.size(), 6u);
}

TEST_F(LiveChannelTest, MailAndByeEvents) {
  script = {{200,
             {"event: mail\r\ndata: {\"account\":\"a1\",\"type\":\"new\"}\r\n\r\n", ": ping\n\nevent: mail\n",
              "data: not json\n\nevent:mail\ndata: {\ndata: }\n\nevent: Mail\ndata: {}\n\n",
              // Nested past the bound: dropped like data that is not JSON.
              "event: mail\ndata: " + std::string(100000, '[') + std::string(100000, ']') + "\n\n", "event: bye\n\n",
              "event: mail\ndata: {}\n\n"}}};
  run();
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted[0], (std::pair<std::string, Json>{"live-mail", {{"account", "a1"}, {"type", "new"}}}));
  EXPECT_EQ(emitted[1], (std::pair<std::string, Json>{"live-mail", Json::object()}));
  EXPECT_EQ(emitted[2], (std::pair<std::string, Json>{"live-bye", nullptr}));
  EXPECT_EQ(attempts_at.size(), 1u);  // no reconnection after bye
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(LiveChannelTest, EndsWithoutSessionOrWhenGenerationMoves) {
  session.reset();
  run();
  // Without a session the task ends before it calls the transport at all.
  EXPECT_TRUE(attempts_at.empty());

  session = "TOKEN";
  // live_stop while a stream is open and quiet: the task waits out its
  // back-off, then ends at the start of the next attempt.
  script = {{200, {"event: mail\ndata: 1\n\n"}, 0, [this] { generation.fetch_add(1); }},
            {200, {"event: mail\ndata: 3\n\n"}}};
  run();
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, Json>>{{"live-mail", 1}}));
  // The second entry must stay unplayed; its payload 3 would appear in emitted if the task
  // reconnected without checking the generation.
  EXPECT_EQ(attempts_at.size(), 1u);
  EXPECT_EQ(sleeps, (std::vector<int>{5}));
}

TEST_F(LiveChannelTest, OldTaskEmitsNothingFromLaterPieces) {
  deps.transport = [this](const std::string&, const std::string&, const std::function<void()>& on_open,
                          const std::function<bool(std::string_view)>& on_piece) -> long {
    on_open();
    on_piece("event: mail\ndata: 1\n\n");
    // The generation moves between two pieces of one open stream, so the check has to happen for
    // each piece and not only before an attempt.
    generation.fetch_add(1);  // live_start elsewhere
    EXPECT_FALSE(on_piece("event: mail\ndata: 2\n\n"));
    return 200;
  };
  run();
  // Only payload 1 was delivered while the task's generation was still current.
  EXPECT_EQ(emitted.size(), 1u);
}

TEST_F(LiveChannelTest, FloodClosesStreamAndBacksOff) {
  // The first piece is kSseBufferMax bytes without a line break and "y" goes one byte beyond.
  // on_piece must answer false by then, which keeps the fixture from passing on the third piece
  // with its valid mail event.
  script = {{200, {std::string(kSseBufferMax, 'x'), "y", "\n\nevent: mail\ndata: 1\n\n"}}};
  run();
  EXPECT_TRUE(emitted.empty());
  // The closed stream lasted 0 s, so it earns the first delay of 5 and one more attempt, which
  // gets the 401.
  EXPECT_EQ(sleeps, (std::vector<int>{5}));
}

// The libcurl road: a scripted HTTPS event stream.
TEST(LiveOverHttps, StreamsEventsAndReconnects) {
  testing::TestCertificates certs;
  testing::TestHttpsServer server(certs);
  std::atomic<int> connections{0};
  // Guards seen_headers, which the server's handler fills while the client runs in the test's own
  // thread.
  std::mutex mu;
  std::vector<std::string> seen_headers;
  server.server().Get("/v1/live", [&](const httplib::Request& req, httplib::Response& res) {
    // The connection number picks the answer: 1 gets a 500, 2 the flood, and 3 the real events.
    int n = ++connections;
    {
      std::lock_guard lock(mu);
      for (const auto& [k, v] : req.headers) seen_headers.push_back(k + ": " + v);
    }
    if (n == 1) {
      res.status = 500;
      return;
    }
    if (n == 2) {  // a flood: the client must close it
      res.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
        std::string junk(64 * 1024, 'x');
        // Offers up to 64 × 64 KiB = 4 MiB without a line break; a failed write, as after the
        // client hangs up, ends it early.
        for (int i = 0; i < 64; ++i) {
          if (!sink.write(junk.data(), junk.size())) return false;
        }
        return false;
      });
      return;
    }
    // Shared ownership keeps the counter alive after this handler returns, because the provider is
    // called later, once for each piece.
    auto step = std::make_shared<int>(0);
    res.set_chunked_content_provider("text/event-stream", [step](size_t, httplib::DataSink& sink) {
      // The cuts fall inside the JSON value and between a data line and the blank line that ends
      // its event; the ping uses bare CR line ends.
      const char* pieces[] = {"event: mail\r\ndata: {\"n\"", ":1}\r\n", "\r\n: ping\r\r", "event: bye\n\n"};
      if (*step >= 4) {
        sink.done();
        return true;
      }
      std::string p = pieces[(*step)++];
      // The pause makes it likely that the pieces reach the client in separate reads.
      std::this_thread::sleep_for(milliseconds(20));
      return sink.write(p.data(), p.size());
    });
  });
  server.start();

  HttpClientSettings st;
  st.user_agent = kUserAgent;
  // Lets the client accept the certificate of the local test server.
  st.extra_ca_file = certs.ca();
  st.read_timeout = seconds(70);
  auto client = std::make_shared<HttpClient>(st);

  LiveDeps deps;
  deps.origin = server.origin();
  // The generation never moves here, so the bye event has to end the task.
  deps.generation = [] { return std::uint64_t{1}; };
  deps.session = [] { return std::optional<std::string>("TOK"); };
  std::vector<std::pair<std::string, Json>> emitted;
  deps.emit = [&](const std::string& ev, const Json& p) { emitted.emplace_back(ev, p); };
  deps.transport = curl_live_transport(client);
  deps.now = [] { return steady_clock::now(); };
  std::vector<int> sleeps;
  // Delays are recorded but not waited for, which spares the test 15 real seconds.
  deps.sleep = [&](seconds s) { sleeps.push_back(static_cast<int>(s.count())); };
  run_live_channel(deps, 1);

  EXPECT_EQ(connections.load(), 3);
  // The 500 gives 5; the flooded stream was closed well before 60 s, so the schedule goes on to
  // 10.
  EXPECT_EQ(sleeps, (std::vector<int>{5, 10}));
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, Json>>{{"live-mail", {{"n", 1}}}, {"live-bye", nullptr}}));
  std::lock_guard lock(mu);
  for (const char* want : {"Authorization: Bearer TOK", "Accept: text/event-stream", "User-Agent: Orvane-Desktop/1.0.50"}) {
    EXPECT_NE(std::find(seen_headers.begin(), seen_headers.end(), want), seen_headers.end()) << want;
  }
  // A search that may match only at position 0 is a prefix test: no header seen may begin with
  // either name.
  for (const auto& h : seen_headers) {
    EXPECT_EQ(h.rfind("X-OV-Surum", 0), std::string::npos);
    EXPECT_EQ(h.rfind("Accept-Language", 0), std::string::npos);
  }
}

}  // namespace
}  // namespace orvane
