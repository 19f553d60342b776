#include "lib/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace orvane {
namespace {

// The handlers capture this, so a Fixture must stay where it was built; the atomic member already
// rules out copying and moving it.
struct Fixture {
  CommandTable table;
  std::atomic<int> ran{0};
  bool flag = false;
  Fixture() {
    using T = ArgType;
    table.add({"set_pending_work", {{"on", T::Bool}}, Thread::UI, [this](const Caller&, const Args& a) {
                 ++ran;
                 flag = a.boolean("on");
                 return Outcome::result(nullptr);
               }, {}});
    // timeoutMs is marked optional and body is not, yet the cases below expect a call without body
    // to pass, because its type is Any.
    table.add({"api", {{"method", T::Text}, {"path", T::Text}, {"body", T::Any}, {"timeoutMs", T::U64, true}}, Thread::Async,
               [this](const Caller&, const Args& a) {
                 ++ran;
                 // An absent or null timeout comes back as JSON null, because u64 is read only
                 // after has says the value is there.
                 return Outcome::result(Json{{"status", 200}, {"timeout", a.has("timeoutMs") ? Json(a.u64("timeoutMs")) : Json()}});
               }, {}});
    table.add({"set_unread", {{"count", T::U32}, {"badge", T::Bool}, {"overlay", T::Bytes4096, false, true}}, Thread::UI,
               [this](const Caller&, const Args&) {
                 ++ran;
                 return Outcome::result(nullptr);
               }, {}});
    // The one handler here that rejects, so a 400 shows that the arguments passed the check and
    // the handler ran.
    table.add({"notify_mail", {{"title", T::Text}, {"target", T::Object, false, true}}, Thread::UI,
               [this](const Caller&, const Args&) {
                 ++ran;
                 return Outcome::reject("Bildirim gösterilemedi");
               }, {}});
    table.add({"main_only", {}, Thread::UI, [this](const Caller& c, const Args&) {
                 ++ran;
                 return Outcome::result(c.label);
               }, [](const std::string& l) { return l == "main"; }});
  }
  Reply call(const std::string& name, const Json& args, const std::string& label = "main") {
    // The status of -1 stays if done is not invoked, and no expected status matches it.
    Reply out{-1, nullptr};
    // Runs async work inline, so out is filled before call returns and the reference held by the
    // callback is still valid.
    Executors exec{[](std::function<void()> fn) { fn(); }};
    dispatch(table, exec, Caller{label}, name, args, [&](Reply r) { out = std::move(r); });
    return out;
  }
};

TEST(Dispatch, ChecksNamesAndArgumentsBeforeRunning) {
  Json bytes = Json::array();
  for (int i = 0; i < 4096; ++i) bytes.push_back(i % 256);
  Json short_bytes = Json::array({1, 2, 3});
  Json bad_byte = bytes;
  // The length stays 4096, so only the range check on a single element can refuse this array.
  bad_byte[7] = 256;

  struct Case {
    const char* what;
    std::string name;
    Json args;
    int status;
  } cases[] = {
      {"known, right types", "set_pending_work", {{"on", true}}, 200},
      {"upper-case first letter", "Set_pending_work", {{"on", true}}, 404},
      {"all upper case", "SET_PENDING_WORK", {{"on", true}}, 404},
      {"prefix of a name", "set_pending", {{"on", true}}, 404},
      {"name with a trailing space", "set_pending_work ", {{"on", true}}, 404},
      {"text for a boolean", "set_pending_work", {{"on", "yes"}}, 422},
      {"number for a boolean", "set_pending_work", {{"on", 1}}, 422},
      {"missing required", "set_pending_work", Json::object(), 422},
      {"null for a required boolean", "set_pending_work", {{"on", nullptr}}, 422},
      {"arguments not an object", "set_pending_work", Json::array({true}), 422},
      {"extra keys are ignored", "set_pending_work", {{"on", false}, {"other", 1}}, 200},
      {"optional missing", "api", {{"method", "GET"}, {"path", "/v1/health"}, {"body", nullptr}}, 200},
      {"optional null", "api", {{"method", "GET"}, {"path", "/v1/health"}, {"body", nullptr}, {"timeoutMs", nullptr}}, 200},
      {"negative unsigned", "api", {{"method", "GET"}, {"path", "/x"}, {"body", nullptr}, {"timeoutMs", -5}}, 422},
      {"fractional unsigned", "api", {{"method", "GET"}, {"path", "/x"}, {"body", nullptr}, {"timeoutMs", 1.5}}, 422},
      {"any-typed body missing", "api", {{"method", "GET"}, {"path", "/x"}}, 200},
      {"u32 at its limit", "set_unread", {{"count", 4294967295u}, {"badge", true}, {"overlay", nullptr}}, 200},
      {"u32 past its limit", "set_unread", {{"count", 4294967296ull}, {"badge", true}, {"overlay", nullptr}}, 422},
      {"4096 bytes", "set_unread", {{"count", 1}, {"badge", true}, {"overlay", bytes}}, 200},
      {"too few bytes", "set_unread", {{"count", 1}, {"badge", true}, {"overlay", short_bytes}}, 422},
      {"a byte over 255", "set_unread", {{"count", 1}, {"badge", true}, {"overlay", bad_byte}}, 422},
      {"nullable object given null", "notify_mail", {{"title", "t"}, {"target", nullptr}}, 400},
      {"nullable object missing", "notify_mail", {{"title", "t"}}, 422},
      {"nullable object of wrong type", "notify_mail", {{"title", "t"}, {"target", "x"}}, 422},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps ran at 0 or 1 for the single call.
    Fixture f;
    Reply r = f.call(c.name, c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    // 200 and 400 both come from a handler's outcome; 404 and 422 are decided before it, so the
    // counter must stay 0.
    bool should_run = c.status == 200 || c.status == 400;
    EXPECT_EQ(f.ran.load(), should_run ? 1 : 0) << c.what;
    if (c.status != 200) {
      // Stops the test if the body is not an object, since indexing a JSON string or array with a
      // key would throw.
      ASSERT_TRUE(r.body.is_object()) << c.what;
      EXPECT_TRUE(r.body["error"].is_string()) << c.what;
    }
  }
}

TEST(Dispatch, RefusedArgumentsChangeNothing) {
  Fixture f;
  // flag begins as false, so it is raised first; the final check then shows that the refused call
  // did not reset it.
  ASSERT_EQ(f.call("set_pending_work", {{"on", true}}).status, 200);
  EXPECT_EQ(f.call("set_pending_work", {{"on", "yes"}}).status, 422);
  EXPECT_TRUE(f.flag);
}

TEST(Dispatch, ResultsAndRejectionsInBridgeTerms) {
  Fixture f;
  Reply ok = f.call("api", {{"method", "GET"}, {"path", "/v1/x"}, {"body", nullptr}, {"timeoutMs", 5000}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["timeout"], 5000);
  Reply no = f.call("notify_mail", {{"title", "t"}, {"target", nullptr}});
  EXPECT_EQ(no.status, 400);
  EXPECT_EQ(no.body, Json({{"error", "Bildirim gösterilemedi"}}));
}

TEST(Dispatch, WindowRestrictedOperations) {
  Fixture f;
  EXPECT_EQ(f.call("main_only", Json::object(), "main").body, "main");
  Reply r = f.call("main_only", Json::object(), "msg-0");
  EXPECT_EQ(r.status, 403);
  // Still 1 from the main call: the refused window did not reach the handler.
  EXPECT_EQ(f.ran.load(), 1);
}

TEST(Dispatch, AsyncCommandsRunOnTheExecutor) {
  Fixture f;
  std::vector<std::function<void()>> queued;
  // Holds the tasks instead of running them, so the test decides when the async command executes.
  Executors exec{[&](std::function<void()> fn) { queued.push_back(std::move(fn)); }};
  int replies = 0;
  dispatch(f.table, exec, Caller{"main"}, "api", {{"method", "GET"}, {"path", "/v1/x"}, {"body", nullptr}},
           [&](Reply) { ++replies; });
  dispatch(f.table, exec, Caller{"main"}, "set_pending_work", {{"on", true}}, [&](Reply) { ++replies; });
  EXPECT_EQ(replies, 1);  // the UI command answered at once
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_EQ(replies, 2);
}

TEST(Dispatch, DeferredCommandsAnswerOnceThroughTheirCompletion) {
  CommandTable table;
  std::vector<Completion> started;
  CommandSpec later{"later", {{"n", ArgType::U32}}, Thread::Deferred, {}, {}};
  later.deferred = [&](const Caller& c, const Args& a, Completion done) {
    if (a.u64("n") == 0) throw std::runtime_error("bad");
    started.push_back(done);
    if (a.u64("n") == 2) throw std::runtime_error("after handing the completion on");
  };
  table.add(std::move(later));
  std::vector<Reply> replies;
  auto call = [&](Json args) {
    // No executor: a deferred command needs none, it only starts its work.
    dispatch(table, Executors{}, Caller{"main"}, "later", std::move(args), [&](Reply r) { replies.push_back(r); });
  };
  call({{"n", "x"}});  // refused before the handler runs
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 422);
  EXPECT_TRUE(started.empty());

  call({{"n", 1}});
  EXPECT_EQ(replies.size(), 1u);  // started, not answered yet
  ASSERT_EQ(started.size(), 1u);
  std::thread([&] { started[0](Outcome::result(Json{{"ok", true}})); }).join();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(replies[1].body, (Json{{"ok", true}}));

  call({{"n", 0}});  // a handler that throws is an invalid request
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[2].status, 400);

  call({{"n", 2}});  // throws after starting: answered once, by whichever comes first
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[3].status, 400);
  started.back()(Outcome::result(nullptr));
  EXPECT_EQ(replies.size(), 4u);
}

}  // namespace
}  // namespace orvane
