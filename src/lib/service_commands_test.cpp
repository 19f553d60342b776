#include "lib/service_commands.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "lib/credential_store.h"
#include "lib/host.h"
#include "lib/http_client.h"
#include "lib/service_names.h"

namespace orvane {
namespace {

using Json = nlohmann::json;

// The address is well formed, so an origin can be made from it and an accepted path gets as far as
// the transport.
AppConfig test_config() {
  AppConfig c;
  c.service_url = "https://127.0.0.1:1/v1/";  // nothing listens there
  return c;
}

// Lends the fixture's store to the host, so that the store outlives the
// host's command table (and the store thread inside it).
class LentStore final : public CredentialStore {
 public:
  // Keeps only a reference, so the wrapped store must outlive this object.
  explicit LentStore(CredentialStore& s) : s_(s) {}
  bool may_block() const override { return s_.may_block(); }
  const char* kind() const override { return s_.kind(); }

 protected:
  // The form flag is turned back into the matching public call, so text stays text and bytes stay
  // bytes in the wrapped store.
  std::optional<std::string> do_read(const std::string& sv, const std::string& a, Form f) override {
    return f == Form::Text ? s_.read_text(sv, a) : s_.read_bytes(sv, a);
  }
  bool do_write(const std::string& sv, const std::string& a, const std::string& v, Form f) override {
    return f == Form::Text ? s_.write_text(sv, a, v) : s_.write_bytes(sv, a, v);
  }
  bool do_remove(const std::string& sv, const std::string& a) override { return s_.remove(sv, a); }

 private:
  CredentialStore& s_;
};

class ServiceCommandsTest : public ::testing::Test {
 protected:
  ServiceCommandsTest() : store(&mem), host(AppConfig{}, AssetTable{}) {
    // Written before the session is read back below, so each test starts with the session STORED
    // in the host state.
    store->write_text(kCredentialService, kSessionAccount, "STORED");
    host.set_credentials(std::make_unique<LentStore>(mem));
    host.state().session.set(read_stored_session(*host.credentials()));
    HttpClientSettings st;
    st.user_agent = kUserAgent;
    // The bridge looks the client up once, at its first use, so it has to be in place before any
    // test makes an api or live call.
    host.state().api_client = std::make_shared<HttpClient>(st);
    register_service_commands(host);
    host.config() = test_config();  // as at start-up: commands first, then the configuration
  }

  Reply call(const std::string& name, const Json& args = Json::object()) {
    std::promise<Reply> p;
    host.bridge_call("main", name, BridgeBody{"application/json", args.dump()}, [&](Reply r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  }

  // Store work happens on the store's own thread; wait for it to show.
  template <typename Pred>
  bool eventually(Pred pred) {
    // Tries up to 200 times with 10 ms between, about two seconds, and returns early once the
    // condition holds. The check after the loop decides the result.
    for (int i = 0; i < 200 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
  }

  // Declared before the host, so it is destroyed after it; the host's lent store refers to it
  // until then.
  MemoryCredentialStore mem;
  MemoryCredentialStore* store;
  Host host;
};

TEST(StoredSession, EmptyOrMissingIsNoSession) {
  MemoryCredentialStore s;
  EXPECT_EQ(read_stored_session(s), std::nullopt);
  s.write_text(kCredentialService, kSessionAccount, "");
  EXPECT_EQ(read_stored_session(s), std::nullopt);
  s.write_text(kCredentialService, kSessionAccount, "abc");
  EXPECT_EQ(read_stored_session(s), "abc");
  // The value abc is still in the store, so this shows that a failed read also counts as no
  // session.
  s.set_failing(true);
  EXPECT_EQ(read_stored_session(s), std::nullopt);
}

TEST_F(ServiceCommandsTest, SessionCommands) {
  EXPECT_EQ(call("has_session").body, true);
  auto gen = host.state().live_generation.load();
  Reply r = call("forget_session");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, nullptr);
  EXPECT_EQ(call("has_session").body, false);
  EXPECT_TRUE(eventually([&] { return !store->read_text(kCredentialService, kSessionAccount); }));
  call("forget_session");  // no session: still raises the generation
  // Each of the two forget calls adds one, the second although the session was already gone.
  EXPECT_EQ(host.state().live_generation.load(), gen + 2);
}

TEST_F(ServiceCommandsTest, TrustForget) {
  const std::string t(40, 'a');
  // Each line of the entry is an address, a tab, a token and a line end.
  store->write_bytes(kCredentialService, kTrustAccount, "a@x.test\t" + t + "\nb@x.test\t" + t + "\n");
  EXPECT_EQ(call("trust_forget", {{"email", "A@x.test"}}).body, nullptr);
  EXPECT_TRUE(eventually([&] { return store->read_bytes(kCredentialService, kTrustAccount) == "b@x.test\t" + t + "\n"; }));
  // A null email removes the whole entry, not one line of it.
  EXPECT_EQ(call("trust_forget", {{"email", nullptr}}).status, 200);
  EXPECT_TRUE(eventually([&] { return !store->read_bytes(kCredentialService, kTrustAccount); }));
  EXPECT_EQ(call("trust_forget", {{"email", 5}}).status, 422);
}

TEST_F(ServiceCommandsTest, ApiArgumentsAndRefusals) {
  // The space in the path makes the proxy refuse the request, which shows as an error body.
  EXPECT_EQ(call("api", {{"method", "GET"}, {"path", "/v1/a b"}, {"body", nullptr}}).body,
            (Json{{"error", "Geçersiz istek"}}));
  // The method has to be in capitals; get is refused with 400, while a wrong or missing argument
  // gives 422.
  EXPECT_EQ(call("api", {{"method", "get"}, {"path", "/v1/health"}, {"body", nullptr}}).status, 400);
  EXPECT_EQ(call("api", {{"method", "GET"}, {"path", "/v1/health"}, {"body", nullptr}, {"timeoutMs", -1}}).status, 422);
  EXPECT_EQ(call("api", {{"method", "GET"}}).status, 422);
  Reply r = call("api", {{"method", "GET"}, {"path", "/v1/health"}, {"body", nullptr}, {"timeoutMs", nullptr},
                         {"lang", nullptr}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, (Json{{"status", 0}, {"body", nullptr}}));  // unreachable is data, not a refusal
}

TEST_F(ServiceCommandsTest, LiveStartAndStopRaiseGeneration) {
  host.state().session.set(std::nullopt);  // the task started here ends at once
  auto gen = host.state().live_generation.load();
  EXPECT_EQ(call("live_start").body, nullptr);
  EXPECT_EQ(call("live_stop").body, nullptr);
  // One step comes from the start and one from the stop.
  EXPECT_EQ(host.state().live_generation.load(), gen + 2);
}

}  // namespace
}  // namespace orvane
