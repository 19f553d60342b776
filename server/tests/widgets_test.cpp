// The widget providers' documents read into the side bar's answers, and the operator's provider
// setting: well-formed documents, documents of the wrong shape (never read as zeros), and hostile
// ones (deep nesting, entity expansion, control characters, scripts in links, huge numbers).
#include <gtest/gtest.h>

#include "util/errors.h"
#include "widgets/formats.h"
#include "widgets/widgets.h"

namespace {

using json = nlohmann::json;

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(WidgetWeather, ReadsTheProviderDocument) {
  auto w = ov::read_weather(
      R"({"city":"İzmir","code":801,"night":true,"temp":21.6,"min":"18.5","max":25,"humidity":64,"wind":3.5,"description":"Parçalı bulutlu","extra":{"a":1}})",
      "Izmir");
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["city"], "İzmir");
  EXPECT_EQ((*w)["code"], 801);
  EXPECT_EQ((*w)["night"], true);
  EXPECT_DOUBLE_EQ((*w)["temp"].get<double>(), 21.6);
  EXPECT_DOUBLE_EQ((*w)["min"].get<double>(), 18.5) << "a decimal string is a number";
  EXPECT_EQ((*w)["description"], "Parçalı bulutlu");
}

TEST(WidgetWeather, RefusesOrBlanksWhatIsNotWeather) {
  struct Case {
    const char* name;
    std::string doc;
    bool readable;
    const char* null_field;  // a field that must come out null
  } cases[] = {
      {"not JSON", "<html>503</html>", false, nullptr},
      {"an array", "[1,2]", false, nullptr},
      {"no code", R"({"temp":20})", false, nullptr},
      {"a code out of range", R"({"code":42,"temp":20})", false, nullptr},
      {"a fractional code", R"({"code":800.5})", false, nullptr},
      {"nested past the bound", R"({"code":800,"x":)" + nested(200) + "}", false, nullptr},
      {"a temperature that is text", R"({"code":800,"temp":"warm"})", true, "temp"},
      {"a temperature past double", R"({"code":800,"temp":1e999})", false, nullptr},
      {"an impossible humidity", R"({"code":800,"humidity":250})", true, "humidity"},
      {"a missing wind", R"({"code":800})", true, "wind"},
      {"invalid UTF-8", "{\"code\":800,\"city\":\"\xff\xfe\"}", false, nullptr},
  };
  for (auto& c : cases) {
    auto w = ov::read_weather(c.doc, "Ankara");
    EXPECT_EQ(w.has_value(), c.readable) << c.name;
    if (w && c.null_field) EXPECT_TRUE((*w)[c.null_field].is_null()) << c.name;
    if (w) EXPECT_EQ((*w)["city"], "Ankara") << c.name << ": the asked city stands in";
  }
}

TEST(WidgetWeather, CleansTexts) {
  auto w = ov::read_weather("{\"code\":800,\"city\":\"An\\u0000ka\\nra\\u0085\",\"description\":\"" + std::string(500, 'x') + "\"}", "");
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["city"], "An ka ra");
  EXPECT_LE((*w)["description"].get<std::string>().size(), 200u * 3);
}

TEST(WidgetCities, KeepsOnlyPlacesWithANameAndCoordinates) {
  auto c = ov::read_cities(R"([
    {"name":"İzmir","lat":38.42,"lon":27.14,"country":"TR","countryName":"Türkiye","state":"İzmir"},
    {"name":"","lat":1,"lon":1},
    {"name":"Nowhere","lat":95,"lon":10},
    {"name":"No coordinates"},
    "text"
  ])");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 1u);
  EXPECT_EQ((*c)[0]["countryName"], "Türkiye");
  EXPECT_FALSE(ov::read_cities(R"({"name":"x"})"));
  std::string many = "[";
  for (int i = 0; i < 100; ++i) many += std::string(i ? "," : "") + R"({"name":"c","lat":1,"lon":2})";
  EXPECT_EQ(ov::read_cities(many + "]")->size(), ov::kMaxCities);
}

TEST(WidgetRates, ReadsCodesOnceWithNumbersOrNull) {
  auto r = ov::read_rates(R"({"rates":[
    {"code":"USD","name":"ABD Doları","unit":"1 $","rate":34.51,"buy":"34.40","sell":34.6},
    {"code":"USD","name":"twice","rate":1},
    {"code":"usd","rate":1},
    {"code":"TOOLONG","rate":1},
    {"code":"XAU","rate":null,"buy":2950.1,"sell":"n/a"},
    {"code":"<b>","rate":1},
    {"name":"no code","rate":1}
  ]})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0]["name"], "ABD Doları");
  EXPECT_DOUBLE_EQ((*r)[0]["buy"].get<double>(), 34.40);
  EXPECT_EQ((*r)[1]["code"], "XAU");
  EXPECT_EQ((*r)[1]["name"], "XAU");
  EXPECT_TRUE((*r)[1]["rate"].is_null());
  EXPECT_TRUE((*r)[1]["sell"].is_null());
  EXPECT_FALSE(ov::read_rates(R"({"rate":1})"));
  EXPECT_FALSE(ov::read_rates("not json"));
}

TEST(WidgetFeed, ReadsRssAtomAndRdf) {
  struct Case {
    const char* name;
    std::string doc;
    const char* title;
    size_t items;
    const char* first_title;
    json first_link;
    bool first_dated;
  } cases[] = {
      {"RSS 2.0",
       R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Gündem</title>
          <item><title>Köprü &amp; yol</title><link>https://haber.example/1</link><pubDate>Tue, 29 Dec 2026 09:30:00 +0300</pubDate></item>
          <item><title><![CDATA[<b>İkinci</b>]]></title><link>javascript:alert(1)</link></item>
          <item><link>https://haber.example/untitled</link></item>
        </channel></rss>)",
       "Gündem", 2, "Köprü & yol", "https://haber.example/1", true},
      {"Atom",
       R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>Ekonomi</title>
          <entry><title>Faiz</title><link rel="self" href="https://x.example/self"/><link href="https://x.example/faiz"/><updated>2026-12-29T06:30:00Z</updated></entry>
        </feed>)",
       "Ekonomi", 1, "Faiz", "https://x.example/faiz", true},
      {"RSS 1.0",
       R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
          <channel><title>Bilim</title></channel>
          <item><title>Uzay</title><link>www.bilim.example/uzay</link><dc:date>2026-12-28T10:00:00+03:00</dc:date></item>
        </rdf:RDF>)",
       "Bilim", 1, "Uzay", "www.bilim.example/uzay", true},
      {"a date nobody can read",
       R"(<rss><channel><title>T</title><item><title>A</title><pubDate>yesterday-ish</pubDate></item></channel></rss>)", "T", 1,
       "A", nullptr, false},
  };
  for (auto& c : cases) {
    auto f = ov::read_feed(c.doc);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ((*f)["title"], c.title) << c.name;
    ASSERT_EQ((*f)["items"].size(), c.items) << c.name;
    auto& first = (*f)["items"][0];
    EXPECT_EQ(first["title"], c.first_title) << c.name;
    EXPECT_EQ(first["link"], c.first_link) << c.name;
    EXPECT_EQ(first["date"].is_number(), c.first_dated) << c.name;
  }
  auto rss = ov::read_feed(cases[0].doc);
  EXPECT_EQ((*rss)["items"][0]["date"], 1798525800000LL);
  EXPECT_EQ((*rss)["items"][1]["title"], "<b>İkinci</b>") << "markup in a title is text, shown as text";
  EXPECT_TRUE((*rss)["items"][1]["link"].is_null()) << "a script address is no link";
}

TEST(WidgetFeed, RefusesHostileAndForeignDocuments) {
  std::string deep = "<rss><channel><title>x</title><item><title>";
  for (int i = 0; i < 40; ++i) deep += "<b>";
  deep += "deep";
  for (int i = 0; i < 40; ++i) deep += "</b>";
  deep += "</title></item></channel></rss>";
  std::string many = "<rss><channel><title>x</title>";
  for (int i = 0; i < 500; ++i) many += "<item><title>t</title></item>";
  many += "</channel></rss>";
  struct Case {
    const char* name;
    std::string doc;
  } refused[] = {
      {"entity expansion",
       R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]><rss><channel><title>&b;</title></channel></rss>)"},
      {"an external entity",
       R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]><rss><channel><title>&x;</title></channel></rss>)"},
      {"nesting past the bound", deep},
      {"not XML", "{\"title\":\"json\"}"},
      {"HTML", "<html><body><p>hi</p></body></html>"},
      {"cut off", "<rss><channel><title>x</title><item><ti"},
      {"empty", ""},
  };
  for (auto& c : refused) EXPECT_FALSE(ov::read_feed(c.doc)) << c.name;
  EXPECT_EQ((*ov::read_feed(many))["items"].size(), ov::kMaxNewsItems);
}

TEST(WidgetProviders, ChecksTheOperatorSetting) {
  auto ok = ov::check_widget_providers(json::parse(R"({
    "weather": {"url": "https://wx.example/now?lat={lat}&lon={lon}&q={city}&u={units}", "searchUrl": "https://wx.example/find?q={q}", "defaultCity": "İstanbul"},
    "fx": {"url": "https://fx.example/rates.json", "defaultCodes": ["USD", "EUR"]},
    "news": {"sources": [{"id": "gundem", "name": "Gündem", "url": "https://news.example/rss"}, {"id": "spor", "url": "http://news.example/spor"}], "default": "spor"}
  })"));
  EXPECT_EQ(ok["timeoutMs"], 8000);
  EXPECT_EQ(ok["news"]["sources"][1]["name"], "spor");
  EXPECT_TRUE(ov::check_widget_providers(json::object()).is_object());
  // What is stored is read back through the same check.
  EXPECT_EQ(ov::check_widget_providers(ok), ok);
  auto bare = ov::check_widget_providers(json::parse(R"({"weather": {"url": "https://wx.example/"}, "fx": {"url": "https://fx.example/"}})"));
  EXPECT_EQ(ov::check_widget_providers(bare), bare);
  const char* bad[] = {
      R"({"weather": {}})",
      R"({"weather": {"url": "ftp://wx.example/"}})",
      R"({"weather": {"url": "https://user@wx.example/"}})",
      R"({"fx": {"url": "https://fx.example/", "defaultCodes": ["usd"]}})",
      R"({"fx": {"url": "https://fx.example/", "defaultCodes": ["A","B","C","D","E","F","G","H","I"]}})",
      R"({"news": {"sources": []}})",
      R"({"news": {"sources": [{"id": "Bad Id", "url": "https://n.example/"}]}})",
      R"({"news": {"sources": [{"id": "a", "url": "https://n.example/"}, {"id": "a", "url": "https://n.example/"}]}})",
      R"({"news": {"sources": [{"id": "a", "url": "https://n.example/"}], "default": "b"}})",
      R"({"timeoutMs": 100})",
      R"({"other": 1})",
  };
  for (auto* b : bad) EXPECT_THROW(ov::check_widget_providers(json::parse(b)), ov::ApiError) << b;
}

}  // namespace
