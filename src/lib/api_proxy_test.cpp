#include "lib/api_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "lib/app_state.h"
#include "lib/credential_store.h"
#include "lib/credentials.h"
#include "lib/http_client.h"
#include "lib/service_names.h"
#include "lib/test_https_server.h"

namespace orvane {
namespace {

using Json = nlohmann::json;
const std::string kTrust = std::string(44, 'T');

TEST(ApiRequestRules, Methods) {
  for (const char* m : {"GET", "PUT", "POST", "PATCH", "DELETE"}) EXPECT_TRUE(api_method_allowed(m)) << m;
  // Near misses: wrong case, a trailing blank and the empty string must fail, as the comparison is
  // exact.
  for (const char* m : {"get", "HEAD", "OPTIONS", "Post", "", "GET "}) EXPECT_FALSE(api_method_allowed(m)) << m;
}

TEST(ApiRequestRules, TimeoutClamping) {
  // Both limits are tried on and beside the edge: 999 rises to 1000 while 1000 stays. UINT64_MAX
  // would show up as a negative count if it were converted before clamping.
  const std::pair<std::optional<std::uint64_t>, long> cases[] = {
      {std::nullopt, 30000}, {0, 1000},      {999, 1000},       {1000, 1000},
      {45000, 45000},        {180000, 180000}, {999999, 180000}, {UINT64_MAX, 180000},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(api_timeout(in).count(), want);
}

TEST(ApiRequestRules, Headers) {
  using V = std::vector<std::string>;
  // The answer for every language that is not exactly "en": none given, "EN" and "de" all produce
  // these lines.
  const V base = {"Accept: application/json", "Accept-Language: tr", "X-OV-Surum: 1.0.50"};
  EXPECT_EQ(api_headers(std::nullopt, std::nullopt, false), base);
  EXPECT_EQ(api_headers(std::string("EN"), std::nullopt, false), base);
  EXPECT_EQ(api_headers(std::string("de"), std::nullopt, false), base);
  EXPECT_EQ(api_headers(std::string("en"), std::string("tok"), true),
            (V{"Accept: application/json", "Accept-Language: en", "X-OV-Surum: 1.0.50", "Authorization: Bearer tok",
               "Content-Type: application/json"}));
  // The content type follows the body alone; here there is no token, yet it is still the last
  // line.
  EXPECT_EQ(api_headers(std::nullopt, std::nullopt, true).back(), "Content-Type: application/json");
}

// The proxy with a scripted transport: what it sends and what it keeps.
class ApiProxyTest : public ::testing::Test {
 protected:
  ApiProxyTest() : credentials(state, store) {}

  Json call(ApiRequest req) {
    ApiProxy proxy("https://svc.test", credentials, [this](const OutgoingRequest& r, AnswerDone done) {
      sent.push_back(r);
      done(next);
    });
    auto out = proxy.call(req);
    credentials.flush();
    return out ? *out : Json("refused");
  }
  static ApiRequest req(std::string method, std::string path, Json body = nullptr) {
    return ApiRequest{std::move(method), std::move(path), std::move(body), std::nullopt, std::nullopt};
  }
  void answer(long status, std::string body) { next = HttpAnswer{status, "application/json", std::move(body), true}; }
  std::optional<std::string> stored_session() { return store.read_text(kCredentialService, kSessionAccount); }

  // credentials is built from state and store, so both must be declared before it: members are
  // built in this order and destroyed in reverse.
  AppState state;
  MemoryCredentialStore store;
  Credentials credentials;
  HttpAnswer next;
  std::vector<OutgoingRequest> sent;
};

TEST_F(ApiProxyTest, RefusesBadRequestsWithoutSending) {
  // One reason each: a method off the list, an encoded slash in the path, and an upper-case V in
  // the prefix.
  EXPECT_EQ(call(req("HEAD", "/v1/health")), "refused");
  EXPECT_EQ(call(req("GET", "/v1/a%2Fb")), "refused");
  EXPECT_EQ(call(req("GET", "/V1/health")), "refused");
  EXPECT_TRUE(sent.empty());
}

TEST_F(ApiProxyTest, SendsUrlHeadersBodyAndTimeout) {
  // Puts the session straight into memory, without a sign-in.
  state.session.set("S1");
  answer(200, R"({"ok":true})");
  ApiRequest r = req("PATCH", "/v1/accounts/x?y=1", Json{{"displayName", "Ç"}});
  r.timeout_ms = 999999;
  r.lang = "en";
  EXPECT_EQ(call(r), (Json{{"status", 200}, {"body", {{"ok", true}}}}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://svc.test/v1/accounts/x?y=1");
  EXPECT_EQ(sent[0].method, "PATCH");
  // Compares with api_headers itself; the literal lines are checked in the Headers test above.
  EXPECT_EQ(sent[0].headers, api_headers(std::string("en"), std::string("S1"), true));
  EXPECT_EQ(sent[0].body, R"({"displayName":"Ç"})");
  EXPECT_EQ(sent[0].timeout.count(), 180000);
  call(req("GET", "/v1/health"));
  EXPECT_EQ(sent[1].body, std::nullopt);  // null body: none sent, no Content-Type
  // Accept, Accept-Language, X-OV-Surum and Authorization; a fifth would be the content type.
  EXPECT_EQ(sent[1].headers.size(), 4u);
}

TEST_F(ApiProxyTest, AnswerBodies) {
  const std::pair<HttpAnswer, Json> cases[] = {
      {{200, "application/json", "null", true}, nullptr},
      {{200, "application/json", "", true}, nullptr},
      {{502, "text/html", "<html>", true}, nullptr},
      {{200, "application/json", R"({"a":1})", false}, nullptr},  // cut off: unreadable
      {{204, "", "", true}, nullptr},
      {{302, "application/json", R"({"moved":true})", true}, {{"moved", true}}},
      {{200, "application/json", "[1,2]", true}, {1, 2}},
      {{200, "application/json", R"({"token":"x","trustToken":"y","z":{"token":1}})", true}, {{"z", {{"token", 1}}}}},
      {{0, "", "", false}, nullptr},
      // Nested past the bound: unreadable, like any body that is not JSON.
      {{200, "application/json", std::string(100000, '[') + std::string(100000, ']'), true}, nullptr},
      {{200, "application/json", std::string(64, '[') + std::string(64, ']'), true},
       Json::parse(std::string(64, '[') + std::string(64, ']'))},
  };
  for (const auto& [a, body] : cases) {
    next = a;
    Json out = call(req("GET", "/v1/x"));
    EXPECT_EQ(out["status"], a.status);
    EXPECT_EQ(out["body"], body) << a.body.substr(0, 80);
  }
  EXPECT_FALSE(credentials.has_session());
}

TEST_F(ApiProxyTest, SignInStoresTokensAndStripsThem) {
  // The address has a leading blank and a capital, yet the lookup below finds its trust token
  // under the plain lower-case form.
  answer(201, R"({"token":"NEW","trustToken":")" + kTrust + R"(","account":{"email":" Kaan@Orvane.test"}})");
  // The query string must not hide the sign-in: only the path before "?" is compared.
  Json out = call(req("POST", "/v1/accounts?x=1", Json{{"email", "kaan@orvane.test"}, {"password", "p"}}));
  EXPECT_EQ(out, (Json{{"status", 201}, {"body", {{"account", {{"email", " Kaan@Orvane.test"}}}}}}));
  // The new session has to be in memory and in the store.
  EXPECT_EQ(state.session.get(), "NEW");
  EXPECT_EQ(stored_session(), "NEW");
  EXPECT_EQ(credentials.trust_lookup("kaan@orvane.test"), kTrust);

  // The next sign-in of that address carries the stored trust token, never the page's own.
  answer(200, R"({"totpRequired":true,"ticket":"t"})");
  // Another spelling of the same address finds the stored token. The email still goes out exactly
  // as written; only the trust token is replaced.
  call(req("POST", "/v1/accounts", Json{{"email", "KAAN@orvane.test "}, {"trustToken", "page-made"}}));
  EXPECT_EQ(Json::parse(*sent.back().body), (Json{{"email", "KAAN@orvane.test "}, {"trustToken", kTrust}}));
  // Nothing is stored for this address, so the page's token is dropped and none takes its place.
  call(req("POST", "/v1/accounts", Json{{"email", "other@orvane.test"}, {"trustToken", "page-made"}}));
  EXPECT_EQ(Json::parse(*sent.back().body), (Json{{"email", "other@orvane.test"}}));
  // Not a sign-in: the body goes as the page wrote it.
  call(req("POST", "/v1/accounts/abc", Json{{"trustToken", "page-made"}}));
  EXPECT_EQ(Json::parse(*sent.back().body), (Json{{"trustToken", "page-made"}}));
}

TEST_F(ApiProxyTest, TokensOnlyFromA201SignIn) {
  struct Case {
    std::string method, path;
    long status;
  };
  // Each row breaks one condition of a sign-in: the status, the method, a trailing slash, a longer
  // path.
  const Case cases[] = {{"POST", "/v1/accounts", 200},
                        {"PUT", "/v1/accounts", 201},
                        {"POST", "/v1/accounts/", 201},
                        {"POST", "/v1/accountsx", 201}};
  for (const auto& c : cases) {
    answer(c.status, R"({"token":"T","trustToken":")" + kTrust + R"(","account":{"email":"a@b.c"}})");
    Json out = call(req(c.method, c.path, Json::object()));
    // Both tokens are still taken out of the body, although none of these answers counts as a
    // sign-in.
    EXPECT_EQ(out["body"], (Json{{"account", {{"email", "a@b.c"}}}})) << c.path;
  }
  EXPECT_FALSE(credentials.has_session());
  EXPECT_EQ(credentials.trust_lookup("a@b.c"), std::nullopt);
}

TEST_F(ApiProxyTest, SignInTokenKeptInMemoryWhenStoreFails) {
  // Writes to the store now fail; the session must still be usable for this run.
  store.set_failing(true);
  answer(201, R"({"token":"MEM"})");
  call(req("POST", "/v1/accounts", Json{{"email", "a@b.c"}}));
  EXPECT_EQ(state.session.get(), "MEM");
}

TEST_F(ApiProxyTest, ForgetsSessionOnNoSessionOnlyWhenATokenWasSent) {
  answer(401, R"({"code":"no_session","error":"x"})");
  // The starting value: the counter must stand still until a session is really forgotten, and then
  // rise by one.
  auto gen = state.live_generation.load();
  call(req("GET", "/v1/accounts"));  // no token sent
  EXPECT_EQ(state.live_generation.load(), gen);

  state.session.set("OLD");
  // Memory and store are both filled, so the test can show that forgetting clears both.
  store.write_text(kCredentialService, kSessionAccount, "OLD");
  // Same status but another code, so the session must survive.
  answer(401, R"({"code":"auth_failed"})");
  call(req("GET", "/v1/accounts"));
  EXPECT_TRUE(credentials.has_session());
  answer(401, R"({"code":"no_session"})");
  call(req("GET", "/v1/accounts"));
  EXPECT_FALSE(credentials.has_session());
  EXPECT_EQ(stored_session(), std::nullopt);
  // Three calls were answered with 401, and only the last one ended a session.
  EXPECT_EQ(state.live_generation.load(), gen + 1);
}

TEST_F(ApiProxyTest, StaleNoSessionAnswerDoesNotEndANewerSession) {
  state.session.set("OLD");
  ApiProxy proxy("https://svc.test", credentials, [this](const OutgoingRequest&, AnswerDone done) {
    state.session.set("NEWER");  // a sign-in finished while this request was out
    done(HttpAnswer{401, "application/json", R"({"code":"no_session"})", true});
  });
  proxy.call(req("GET", "/v1/accounts"));
  EXPECT_EQ(state.session.get(), "NEWER");
}

TEST_F(ApiProxyTest, DeviceDeleteForgetsOn204And401) {
  // Status 0 means the request may never have arrived, so the session has to stay.
  const std::pair<long, bool> cases[] = {{204, true}, {401, true}, {200, false}, {500, false}, {0, false}};
  for (const auto& [status, forgets] : cases) {
    // Set again in each round, since the round before may have removed it.
    state.session.set("S");
    // The body is empty, so the 401 row cannot pass through the no_session rule; it proves the
    // device rule by itself.
    next = HttpAnswer{status, "", "", status != 0};
    call(req("DELETE", "/v1/devices/me?forget=1"));
    EXPECT_EQ(credentials.has_session(), !forgets) << status;
  }
  state.session.set("S");
  answer(204, "");
  // Same path and status, but a GET: the method is part of the rule.
  call(req("GET", "/v1/devices/me"));
  EXPECT_TRUE(credentials.has_session());
}

// What may stall the caller's or the transport's thread goes to the blocking
// executor: a request's body, the store's work of a sign-in, the reading of a
// large answer.
TEST_F(ApiProxyTest, StoreWorkAndLargeAnswersLeaveTheTransportThread) {
  struct Case {
    ApiRequest req;
    HttpAnswer answer;
    std::size_t tasks;  // run by the executor before the answer comes
  };
  const std::string large = "[\"" + std::string(ApiProxy::kReadInPlaceMax, 'x') + "\"]";
  const Case cases[] = {
      {req("GET", "/v1/health"), {200, "application/json", "{}", true}, 0},
      {req("GET", "/v1/list"), {200, "application/json", large, true}, 1},
      {req("PATCH", "/v1/x", Json{{"a", 1}}), {200, "application/json", "{}", true}, 1},
      {req("DELETE", "/v1/x"), {204, "", "", true}, 0},
      {req("POST", "/v1/accounts", Json{{"email", "a@b.c"}}), {201, "application/json", R"({"token":"T"})", true}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::function<void()>> queued;
    ApiProxy proxy(
        "https://svc.test", credentials, [&](const OutgoingRequest&, AnswerDone done) { done(c.answer); },
        [&](std::function<void()> fn) { queued.push_back(std::move(fn)); });
    std::optional<Json> out;
    proxy.start(c.req, [&](std::optional<Json> r) { out = std::move(r); });
    for (std::size_t i = 0; i < c.tasks; ++i) {
      EXPECT_FALSE(out) << c.req.path;
      ASSERT_EQ(queued.size(), i + 1) << c.req.path;
      queued[i]();
    }
    ASSERT_TRUE(out) << c.req.path;
    EXPECT_EQ((*out)["status"], c.answer.status);
  }
  EXPECT_EQ(state.session.get(), "T");
}

// The libcurl road against a scripted HTTPS server of our own.
class ApiOverHttps : public ::testing::Test {
 protected:
  ApiOverHttps() : server(certs), credentials(state, store) {
    auto& s = server.server();
    s.Get("/v1/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/v1/target");
      res.set_content(R"({"moved":1})", "application/json");
    });
    s.Get("/v1/target", [this](const httplib::Request&, httplib::Response& res) {
      ++target_hits;
      res.set_content("{}", "application/json");
    });
    s.Get("/v1/utf16", [](const httplib::Request&, httplib::Response& res) {
      std::string body = "\xFF\xFE";
      for (char16_t c : std::u16string(u"{\"ad\":\"\u00c7a\u011fr\u0131\"}")) {
        body.push_back(static_cast<char>(c & 0xFF));
        body.push_back(static_cast<char>(c >> 8));
      }
      res.set_content(body, "application/json");
    });
    s.Get("/v1/latin5", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[\"\xFE\xF0\"]", "application/json; charset=ISO-8859-9");
    });
    s.Get("/v1/null", [](const httplib::Request&, httplib::Response& res) { res.set_content("null", "application/json"); });
    // Answers once `kGate` requests are in at the same time (503 if they never are).
    s.Get("/v1/gate", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(gate_mu);
      ++gate_in;
      gate_cv.notify_all();
      bool all = gate_cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate_in >= kGate; });
      res.status = all ? 200 : 503;
      res.set_content("{}", "application/json");
    });
    s.Get("/v1/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content("{}", "application/json");
    });
    s.Get("/v1/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        sink.write("{\"a\":", 5);
        return false;  // the connection is dropped in the middle of the body
      });
    });
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      Json h;
      for (const char* name : {"User-Agent", "Accept", "Accept-Language", "X-OV-Surum", "Authorization",
                               "Content-Type", "Content-Length", "Expect"}) {
        h[name] = req.has_header(name) ? Json(req.get_header_value(name)) : Json(nullptr);
      }
      res.set_content(Json{{"method", req.method}, {"headers", h}, {"body", req.body}}.dump(), "application/json");
    };
    s.Get("/v1/echo", echo);
    s.Post("/v1/echo", echo);
    s.Delete("/v1/echo", echo);
    s.Put("/v1/echo", echo);
    s.Patch("/v1/echo", echo);
    server.start();
  }

  // Without the test CA the server's certificate has no known issuer and the TLS handshake fails.
  std::shared_ptr<HttpClient> client(bool trust_test_ca) {
    HttpClientSettings st;
    st.user_agent = kUserAgent;
    if (trust_test_ca) st.extra_ca_file = certs.ca();
    return std::make_shared<HttpClient>(st);
  }

  // Dereferences the result unchecked, so the path must be one the proxy accepts. Each call uses a
  // new client and hence a new connection.
  Json get(const std::string& path, bool trust = true, std::optional<std::uint64_t> timeout = std::nullopt) {
    ApiProxy proxy(server.origin(), credentials, curl_transport(client(trust)));
    return *proxy.call(ApiRequest{"GET", path, nullptr, timeout, std::nullopt});
  }

  testing::TestCertificates certs;
  testing::TestHttpsServer server;
  AppState state;
  MemoryCredentialStore store;
  Credentials credentials;
  std::atomic<int> target_hits{0};
  static constexpr int kGate = 40;
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  int gate_in = 0;
};

TEST_F(ApiOverHttps, RedirectHandedBackUnchanged) {
  EXPECT_EQ(get("/v1/redirect"), (Json{{"status", 302}, {"body", {{"moved", 1}}}}));
  // The 302 came back with its own body and the target was never requested.
  EXPECT_EQ(target_hits.load(), 0);
}

TEST_F(ApiOverHttps, DecodesBodies) {
  // UTF-8 for "Çağrı". The literal is split where a letter that is also a hex digit follows an
  // escape.
  EXPECT_EQ(get("/v1/utf16")["body"], (Json{{"ad", "\xC3\x87" "a\xC4\x9Fr\xC4\xB1"}}));
  EXPECT_EQ(get("/v1/latin5")["body"], Json::array({"\xC5\x9F\xC4\x9F"}));
  EXPECT_EQ(get("/v1/null"), (Json{{"status", 200}, {"body", nullptr}}));
}

TEST_F(ApiOverHttps, BrokenBodyKeepsStatusWithNullBody) {
  // The headers arrived before the connection broke, so this is a 200 with an unreadable body and
  // not status 0.
  EXPECT_EQ(get("/v1/broken"), (Json{{"status", 200}, {"body", nullptr}}));
}

TEST_F(ApiOverHttps, NoAnswerIsStatusZero) {
  const Json zero = {{"status", 0}, {"body", nullptr}};
  EXPECT_EQ(get("/v1/null", /*trust=*/false), zero);                  // certificate not trusted
  EXPECT_EQ(get("/v1/slow", true, /*timeout=*/0), zero);              // raised to 1 s, headers never came
  // Has to come last, as the checks above need the server running.
  server.stop();
  EXPECT_EQ(get("/v1/null"), zero);                                    // nothing listening
}

TEST_F(ApiOverHttps, HeadersOnTheWire) {
  state.session.set("SESSION");
  ApiProxy proxy(server.origin(), credentials, curl_transport(client(true)));
  // All five without a body: libcurl's own form content type would show up here for the four
  // methods sent as a POST with a replaced method word.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    Json out = *proxy.call(ApiRequest{method, "/v1/echo", nullptr, std::nullopt, std::string("en")});
    ASSERT_EQ(out["status"], 200) << method;
    const Json& h = out["body"]["headers"];
    EXPECT_EQ(out["body"]["method"], method);
    EXPECT_EQ(h["User-Agent"], "Orvane-Desktop/1.0.50");
    EXPECT_EQ(h["Accept"], "application/json");
    EXPECT_EQ(h["Accept-Language"], "en");
    EXPECT_EQ(h["X-OV-Surum"], "1.0.50");
    EXPECT_EQ(h["Authorization"], "Bearer SESSION");
    EXPECT_EQ(h["Content-Type"], nullptr) << method;  // no body, no type
    EXPECT_EQ(h["Expect"], nullptr);
  }
  // A body of over 5000 bytes must arrive whole and unchanged.
  Json big = Json{{"text", std::string(5000, 'x')}};
  Json out = *proxy.call(ApiRequest{"POST", "/v1/echo", big, std::nullopt, std::nullopt});
  EXPECT_EQ(out["body"]["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(out["body"]["headers"]["Accept-Language"], "tr");
  // The echo holds the request body as a string inside its JSON, so it is parsed a second time.
  EXPECT_EQ(Json::parse(out["body"]["body"].get<std::string>()), big);
}

TEST_F(ApiOverHttps, ManyCallsInFlightAtOnce) {
  // One proxy and one client serve all the threads, which tests that calls at the same time do not
  // mix their handles or answers.
  ApiProxy proxy(server.origin(), credentials, curl_transport(client(true)));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 16; ++i) {
    // The threads only count successes; the check itself waits for the main thread.
    threads.emplace_back([&] {
      auto out = proxy.call(ApiRequest{"GET", "/v1/null", nullptr, std::nullopt, std::nullopt});
      if (out && (*out)["status"] == 200) ++ok;
    });
  }
  // Every thread must be joined before the locals it refers to go out of scope, and destroying a
  // running std::thread would end the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 16);
}

// Started from one thread, all of them are at the service at once: a call in
// flight holds no thread of the host.
TEST_F(ApiOverHttps, ManyCallsStartedFromOneThreadAreInFlightTogether) {
  ApiProxy proxy(server.origin(), credentials, curl_transport(client(true)));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Json> answers;
  for (int i = 0; i < kGate; ++i) {
    proxy.start(ApiRequest{"GET", "/v1/gate", nullptr, std::nullopt, std::nullopt}, [&](std::optional<Json> r) {
      std::lock_guard lock(mu);
      answers.push_back(r ? *r : Json("refused"));
      cv.notify_all();
    });
  }
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return answers.size() == static_cast<std::size_t>(kGate); });
  for (const Json& a : answers) EXPECT_EQ(a, (Json{{"status", 200}, {"body", Json::object()}}));
}

TEST(HttpClientTrust, ExtraCaFileWithoutACertificateIsRefused) {
  auto path = std::filesystem::temp_directory_path() / ("orvane-not-a-ca-" + std::to_string(::getpid()) + ".pem");
  std::ofstream(path) << "not a certificate\n";
  HttpClientSettings st;
  st.extra_ca_file = path.string();
  EXPECT_THROW(HttpClient{st}, std::runtime_error);
  st.extra_ca_file = path.string() + ".missing";
  EXPECT_THROW(HttpClient{st}, std::runtime_error);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvane
