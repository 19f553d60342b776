// The widget endpoints over HTTP: providers on loopback refused unless the server allows them,
// "not set up" and failing providers said as such, answers kept until their time on the server
// clock runs out, query checks, widget preferences checked, and sign-ins from the session records.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

// A loopback provider counting what it is asked.
struct Provider {
  httplib::Server svr;
  std::thread th;
  int port = 0;
  std::atomic<int> weather_hits{0};
  Provider() {
    svr.Get("/weather", [this](const httplib::Request& req, httplib::Response& res) {
      ++weather_hits;
      json w = {{"code", 500}, {"temp", 12.5}, {"city", req.get_param_value("city")}, {"description", "Yağmurlu"}};
      res.set_content(w.dump(), "application/json");
    });
    svr.Get("/rates", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"rates":[{"code":"USD","name":"Dolar","rate":34.5},{"code":"EUR","rate":"36.1"},{"code":"XAU","buy":2900}]})",
                      "application/json");
    });
    svr.Get("/garbage", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>oops</html>", "text/html"); });
    svr.Get("/feed", [](const httplib::Request&, httplib::Response& res) {
      std::string items;
      for (int i = 0; i < 9; ++i) items += "<item><title>Haber " + std::to_string(i) + "</title></item>";
      res.set_content("<rss><channel><title>Kanal</title>" + items + "</channel></rss>", "application/rss+xml");
    });
    port = svr.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { svr.listen_after_bind(); });
  }
  ~Provider() {
    svr.stop();
    th.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  json providers(const std::string& weather = "/weather?city={city}") const {
    return {{"timeoutMs", 2000},
            {"weather", {{"url", url(weather)}, {"defaultCity", "Ankara"}}},
            {"fx", {{"url", url("/rates")}}},
            {"news", {{"sources", {{{"id", "kanal"}, {"name", "Kanal"}, {"url", url("/feed")}}}}}}};
  }
};

struct Signed {
  std::string token, base;
};

Signed sign_in(ServerProcess& srv) {
  srv.create_account("deniz@orvane.test", "parola-123456");
  json s = srv.sign_in("deniz@orvane.test", "parola-123456");
  return {s["token"], "/v1/accounts/" + s["account"]["id"].get<std::string>()};
}

TEST(Widgets, WithoutProvidersEveryAnswerSaysSo) {
  ServerProcess srv;
  auto s = sign_in(srv);
  for (auto* path : {"/widgets/weather", "/widgets/weather/search?q=iz", "/widgets/fx", "/widgets/news"}) {
    auto r = srv.api("GET", s.base + path, std::nullopt, s.token);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_EQ(r.body["code"], "widget_not_configured") << path;
  }
  EXPECT_EQ(srv.api("GET", s.base + "/widgets/weather", std::nullopt, s.token).body["error"], "Sunucuda hava durumu kaynağı tanımlanmamış.");
}

TEST(Widgets, LoopbackProvidersAreRefusedUnlessAllowed) {
  Provider p;
  ServerProcess srv;
  auto s = sign_in(srv);
  ASSERT_EQ(srv.admin("PUT", "/widgets/providers", p.providers().dump()).status, 204);
  auto r = srv.api("GET", s.base + "/widgets/weather", std::nullopt, s.token, "en");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body["error"], "The weather cannot be fetched right now: the source's address is on a local network.");
  EXPECT_EQ(p.weather_hits, 0);
}

TEST(Widgets, AnswersComeFromTheProvidersAndAreKeptForAWhile) {
  Provider p;
  ServerProcess srv({}, {"ORVANE_SERVER_WIDGETS_PRIVATE=1"});
  auto s = sign_in(srv);
  ASSERT_EQ(srv.admin("PUT", "/widgets/providers", p.providers().dump()).status, 204);
  auto get = [&](const std::string& path) { return srv.api("GET", s.base + path, std::nullopt, s.token); };

  auto w = get("/widgets/weather");
  ASSERT_EQ(w.status, 200) << w.raw;
  EXPECT_EQ(w.body["city"], "Ankara") << "the default city is asked for";
  EXPECT_EQ(w.body["units"], "metric");
  EXPECT_EQ(get("/widgets/weather?city=%C4%B0zmir&units=imperial").body["city"], "İzmir");
  EXPECT_EQ(p.weather_hits, 2);
  get("/widgets/weather");
  EXPECT_EQ(p.weather_hits, 2) << "kept";
  srv.advance_clock(11 * 60 * 1000);
  get("/widgets/weather");
  EXPECT_EQ(p.weather_hits, 3) << "read again once its time ran out";

  auto fx = get("/widgets/fx?codes=XAU,USD,GBP");
  ASSERT_EQ(fx.status, 200) << fx.raw;
  ASSERT_EQ(fx.body["rates"].size(), 2u) << "an unknown code is left out";
  EXPECT_EQ(fx.body["rates"][0]["code"], "XAU");
  EXPECT_TRUE(fx.body["rates"][0]["rate"].is_null());
  EXPECT_EQ(fx.body["available"].size(), 3u);
  EXPECT_EQ(get("/widgets/fx").body["rates"].size(), 3u);

  auto news = get("/widgets/news?count=3");
  ASSERT_EQ(news.status, 200) << news.raw;
  EXPECT_EQ(news.body["title"], "Kanal");
  EXPECT_EQ(news.body["items"].size(), 3u);
  EXPECT_EQ(news.body["sources"], json::parse(R"([{"id":"kanal","name":"Kanal"}])"));
  EXPECT_EQ(get("/widgets/news?source=yok").status, 404);
  EXPECT_EQ(get("/widgets/news?source=0").body["source"], "kanal") << "a position stands for the source there";
  EXPECT_EQ(get("/widgets/news?source=1").status, 404);

  // A provider that answers something else is unreadable, not zero.
  ASSERT_EQ(srv.admin("PUT", "/widgets/providers", p.providers("/garbage").dump()).status, 204);
  auto bad = get("/widgets/weather");
  EXPECT_EQ(bad.status, 502);
  EXPECT_EQ(bad.body["error"], "Hava durumu şu an alınamıyor: kaynağın yanıtı okunamadı.");
}

TEST(Widgets, QueriesAndSettingsAreChecked) {
  ServerProcess srv;
  auto s = sign_in(srv);
  for (auto* path : {"/widgets/weather?lat=91&lon=0", "/widgets/weather?lat=1", "/widgets/weather?lat=x&lon=1",
                     "/widgets/weather?units=kelvin", "/widgets/weather/search?q=a", "/widgets/fx?codes=usd",
                     "/widgets/fx?codes=A1B", "/widgets/news?count=0", "/widgets/news?count=21"})
    EXPECT_EQ(srv.api("GET", s.base + path, std::nullopt, s.token).status, 400) << path;
  EXPECT_EQ(srv.admin("PUT", "/widgets/providers", R"({"weather":{"url":"file:///etc/passwd"}})").status, 400);

  std::string prefs = s.base + "/user-prefs";
  json good = {{"hidden", {"doviz"}}, {"shown", json::array()}, {"weather", {{"city", "İzmir"}, {"lat", 38.4}, {"lon", 27.1}, {"units", "metric"}}},
               {"fx", {"USD", "EUR"}}, {"news", "gundem"}, {"newsCount", 5}, {"later", true}};
  EXPECT_EQ(srv.api("PUT", prefs, json{{"widgets", good}}, s.token).body["widgets"], good);
  const char* bad[] = {R"({"hidden":"doviz"})", R"({"fx":["A","B","C","D","E","F","G","H","I"]})", R"({"newsCount":"5"})",
                       R"({"weather":{"lat":1}})", R"({"weather":{"city":"x","units":"kelvin"}})"};
  for (auto* b : bad) EXPECT_EQ(srv.api("PUT", prefs, json{{"widgets", json::parse(b)}}, s.token).status, 400) << b;
  EXPECT_EQ(srv.api("GET", prefs, std::nullopt, s.token).body["widgets"], good);
}

TEST(Widgets, SignInsComeFromTheSessionRecords) {
  ServerProcess srv;
  srv.create_account("deniz@orvane.test", "parola-123456");
  auto phone = srv.api("POST", "/v1/accounts",
                       json{{"email", "deniz@orvane.test"}, {"password", "parola-123456"}, {"platform", "ios"}, {"deviceName", ""}});
  ASSERT_EQ(phone.status, 201);
  srv.advance_clock(60000);
  json desk = srv.sign_in("deniz@orvane.test", "parola-123456");
  std::string base = "/v1/accounts/" + desk["account"]["id"].get<std::string>();
  auto r = srv.api("GET", base + "/widgets/logins", std::nullopt, desk["token"]);
  ASSERT_EQ(r.status, 200) << r.raw;
  ASSERT_EQ(r.body.size(), 2u);
  EXPECT_EQ(r.body[0]["current"], true);
  EXPECT_EQ(r.body[1]["platform"], "ios");
  EXPECT_EQ(r.body[1]["current"], false);
  EXPECT_EQ(r.body[1]["ip"], "127.0.0.1");
  EXPECT_GT(r.body[0]["at"].get<int64_t>(), r.body[1]["at"].get<int64_t>());
  auto from_phone = srv.api("GET", base + "/widgets/logins", std::nullopt, phone.body["token"]);
  EXPECT_EQ(from_phone.body[1]["current"], true) << "the phone's own sign-in is its current one";
}

}  // namespace
