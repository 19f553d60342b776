// The updater: reading manifests, and installing a package over the
// installed file through a scripted transport, the file left alone on every failure.
#include "lib/updater.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/minisign_fixture.h"

namespace orvane {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

TEST(Updater, TheEndpointIsFilledIn) {
  EXPECT_EQ(update_endpoint_url("https://s.test/v1/app/update/{{target}}/{{arch}}/{{current_version}}", "linux",
                                "x86_64", "1.0.50"),
            "https://s.test/v1/app/update/linux/x86_64/1.0.50");
  EXPECT_EQ(update_endpoint_url("https://s.test/{{current_version}}", "linux", "x86_64", "1.0/../x y"),
            "https://s.test/1.0%2F..%2Fx%20y");
}

TEST(Updater, ManifestsOfferOnlyANewerVersionWithTheFieldsOfThisPlatform) {
  const Json entry = {{"url", "https://s.test/p.AppImage"}, {"signature", "SIG"}};
  struct Case {
    const char* name;
    Json manifest;
    bool ok;
    const char* offered;  // nullptr: nothing offered
  } cases[] = {
      {"platforms, newer", {{"version", "1.0.51"}, {"platforms", {{"linux-x86_64", entry}}}}, true, "1.0.51"},
      {"top level, newer", {{"version", "1.1.0"}, {"url", "https://s.test/p"}, {"signature", "SIG"}}, true, "1.1.0"},
      {"numeric, not text order", {{"version", "1.0.100"}, {"url", "u"}, {"signature", "s"}}, true, "1.0.100"},
      {"same version", {{"version", "1.0.50"}, {"url", "u"}, {"signature", "s"}}, true, nullptr},
      {"older version", {{"version", "1.0.9"}, {"url", "u"}, {"signature", "s"}}, true, nullptr},
      {"platforms win over the top level",
       {{"version", "2.0"}, {"url", "u"}, {"signature", "s"}, {"platforms", {{"windows-x86_64", entry}}}}, false, nullptr},
      {"no entry for this platform", {{"version", "2.0"}, {"platforms", {{"windows-x86_64", entry}}}}, false, nullptr},
      {"no signature", {{"version", "2.0"}, {"url", "u"}}, false, nullptr},
      {"empty url", {{"version", "2.0"}, {"url", ""}, {"signature", "s"}}, false, nullptr},
      {"no version", {{"url", "u"}, {"signature", "s"}}, false, nullptr},
      {"version not text", {{"version", 2}, {"url", "u"}, {"signature", "s"}}, false, nullptr},
      {"not an object", Json::array({1}), false, nullptr},
      {"null (an unreadable body)", nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    ManifestRead r = read_update_manifest(c.manifest, "linux-x86_64", "1.0.50");
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.offered) {
      ASSERT_TRUE(r.offer) << c.name;
      EXPECT_EQ(r.offer->version, c.offered) << c.name;
    } else {
      EXPECT_FALSE(r.offer) << c.name;
    }
  }
  auto r = read_update_manifest({{"version", "1.0.51"}, {"notes", "n"}, {"pub_date", "2026-12-31T00:00:00Z"},
                                 {"platforms", {{"linux-x86_64", entry}}}},
                                "linux-x86_64", "1.0.50");
  ASSERT_TRUE(r.offer);
  EXPECT_EQ(r.offer->url, "https://s.test/p.AppImage");
  EXPECT_EQ(r.offer->signature, "SIG");
  EXPECT_EQ(r.offer->notes, "n");
}

// A transport that answers every request with one scripted answer, in pieces.
StreamTransport scripted(long status, std::string body, std::optional<std::uint64_t> length, bool complete = true,
                         std::vector<std::string>* urls = nullptr) {
  return [=](const OutgoingRequest& req, const BodySink& sink) {
    if (urls) urls->push_back(req.url);
    HttpAnswer head;
    head.status = status;
    head.content_length = length;
    for (size_t at = 0; at < body.size(); at += 4)
      if (!sink(head, std::string_view(body).substr(at, 4))) {
        head.body_complete = false;
        return head;
      }
    head.body_complete = complete;
    return head;
  };
}

TEST(Updater, TheCheckReadsTheAnswerOfTheEndpoint) {
  std::vector<std::string> urls;
  Json m = {{"version", "1.0.51"}, {"url", "u"}, {"signature", "s"}};
  auto r = check_for_update(scripted(200, m.dump(), std::nullopt, true, &urls), "https://s.test/m", "linux-x86_64", "1.0.50");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.offer);
  EXPECT_EQ(urls, std::vector<std::string>{"https://s.test/m"});
  r = check_for_update(scripted(204, "", std::nullopt), "https://s.test/m", "linux-x86_64", "1.0.50");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.offer);
  EXPECT_FALSE(check_for_update(scripted(404, "{}", std::nullopt), "u", "linux-x86_64", "1.0.50").ok);
  EXPECT_FALSE(check_for_update(scripted(0, "", std::nullopt), "u", "linux-x86_64", "1.0.50").ok);
  EXPECT_FALSE(check_for_update(scripted(200, "not json", std::nullopt), "u", "linux-x86_64", "1.0.50").ok);
  EXPECT_FALSE(check_for_update(scripted(200, m.dump(), std::nullopt, false), "u", "linux-x86_64", "1.0.50").ok);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvane-updater-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    installed = dir / "Orvane-x86_64.AppImage";
    std::ofstream(installed, std::ios::binary) << "the running copy";
    ::chmod(installed.c_str(), 0750);
    key = *parse_minisign_key(fixture::kKey);
    offer.version = "1.0.51";
    offer.url = "https://s.test/Orvane-1.0.51-x86_64.AppImage";
    offer.signature = fixture::kPrehashed;
  }
  void TearDown() override { fs::remove_all(dir); }
  // The folder holds the installed file and nothing else.
  void only_the_installed_file_is_left() {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path() == installed ? 1 : 100;
    EXPECT_EQ(n, 1);
  }

  fs::path dir, installed;
  MinisignKey key;
  UpdateOffer offer;
};

TEST_F(Install, AGoodPackageReplacesTheFileKeepingItsPermissionsAndReportsProgress) {
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  std::string why;
  std::string data = fixture::kData;
  ASSERT_TRUE(install_update(scripted(200, data, data.size()), offer, key, installed.string(),
                             [&](std::uint64_t d, std::optional<std::uint64_t> t) { seen.push_back({d, t}); }, &why))
      << why;
  EXPECT_EQ(read_all(installed), data);
  EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_EQ(seen.size(), (data.size() + 3) / 4);  // one event per piece, cumulative
  EXPECT_EQ(seen.front().first, 4u);
  EXPECT_EQ(seen.back().first, data.size());
  EXPECT_EQ(seen.back().second, std::optional<std::uint64_t>(data.size()));
  only_the_installed_file_is_left();
}

TEST_F(Install, AnUnknownTotalIsReportedAsNone) {
  std::optional<std::uint64_t> total = 1;
  ASSERT_TRUE(install_update(scripted(200, fixture::kData, std::nullopt), offer, key, installed.string(),
                             [&](std::uint64_t, std::optional<std::uint64_t> t) { total = t; }, nullptr));
  EXPECT_FALSE(total);
}

TEST_F(Install, EveryFailureLeavesTheInstalledFileAsItWas) {
  std::string data = fixture::kData;
  UpdateOffer plain = offer;
  plain.signature = fixture::kPlain;
  UpdateOffer garbage = offer;
  garbage.signature = "not a signature";
  struct Case {
    const char* name;
    StreamTransport transport;
    UpdateOffer offer;
    MinisignKey key;
  } cases[] = {
      {"tampered package", scripted(200, "Orvane 1.0.52\n", 14), offer, key},
      {"signed with another key", scripted(200, data, data.size()), offer, *parse_minisign_key(fixture::kOtherKey)},
      {"malformed signature", scripted(200, data, data.size()), garbage, key},
      {"not found", scripted(404, "nope", 4), offer, key},
      {"no answer", scripted(0, "", std::nullopt), offer, key},
      {"broken off", scripted(200, data.substr(0, 8), std::nullopt, false), offer, key},
      {"shorter than announced", scripted(200, data, data.size() + 10), plain, key},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(install_update(c.transport, c.offer, c.key, installed.string(), nullptr, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(read_all(installed), "the running copy") << c.name;
    only_the_installed_file_is_left();
  }
  EXPECT_FALSE(install_update(scripted(200, data, data.size()), offer, key, (dir / "missing").string(), nullptr, nullptr));
}

}  // namespace
}  // namespace orvane
