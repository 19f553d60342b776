// Update releases in the data folder: the manifest a copy gets for its version, and the
// package downloads, with nothing outside a platform's folder reachable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

namespace fs = std::filesystem;

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv = std::make_unique<ServerProcess>();
    dir = fs::path(srv->data_dir()) / "updates/linux/x86_64";
  }
  void publish(const json& manifest) {
    fs::create_directories(dir);
    std::ofstream(dir / "manifest.json") << manifest.dump();
  }
  std::unique_ptr<ServerProcess> srv;
  fs::path dir;
};

TEST_F(UpdateTest, AnOlderCopyGetsTheManifestWithDownloadAddressesTheOthersNothing) {
  EXPECT_EQ(srv->api("GET", "/v1/app/update/linux/x86_64/1.0.50").status, 204);  // nothing published
  publish({{"version", "1.0.51"},
           {"notes", "Düzeltmeler"},
           {"platforms",
            {{"linux-x86_64", {{"url", "Orvane-1.0.51-x86_64.AppImage"}, {"signature", "SIG"}}},
             {"linux-aarch64", {{"url", "https://cdn.orvane.test/a.AppImage"}, {"signature", "S2"}}}}}});
  std::ofstream(dir / "Orvane-1.0.51-x86_64.AppImage", std::ios::binary) << std::string(200000, 'x');

  auto r = srv->api("GET", "/v1/app/update/linux/x86_64/1.0.50");
  ASSERT_EQ(r.status, 200) << r.raw;
  // The harness reaches the server as localhost.
  std::string base = "https://localhost:" + std::to_string(srv->port()) + "/v1/app/download/linux/x86_64/";
  EXPECT_EQ(r.body["version"], "1.0.51");
  EXPECT_EQ(r.body["notes"], "Düzeltmeler");
  EXPECT_EQ(r.body["platforms"]["linux-x86_64"]["url"], base + "Orvane-1.0.51-x86_64.AppImage");
  EXPECT_EQ(r.body["platforms"]["linux-x86_64"]["signature"], "SIG");
  EXPECT_EQ(r.body["platforms"]["linux-aarch64"]["url"], "https://cdn.orvane.test/a.AppImage");
  EXPECT_EQ(srv->api("GET", "/v1/app/update/linux/x86_64/1.0.51").status, 204);
  EXPECT_EQ(srv->api("GET", "/v1/app/update/linux/x86_64/1.0.100").status, 204);
  EXPECT_EQ(srv->api("GET", "/v1/app/update/windows/x86_64/1.0.50").status, 204);

  auto d = srv->api("GET", "/v1/app/download/linux/x86_64/Orvane-1.0.51-x86_64.AppImage");
  EXPECT_EQ(d.status, 200);
  EXPECT_EQ(d.raw.size(), 200000u);
  EXPECT_EQ(d.raw, std::string(200000, 'x'));

  auto stats = srv->admin("GET", "/app-update-stats");
  EXPECT_EQ(stats.body["manifestRequests"], 5);
  EXPECT_EQ(stats.body["downloads"], 1);
}

TEST_F(UpdateTest, NothingOutsideAPlatformFolderIsServed) {
  publish({{"version", "1.0.51"}, {"url", "p.AppImage"}, {"signature", "S"}});
  std::ofstream(dir / "p.AppImage") << "package";
  std::ofstream(fs::path(srv->data_dir()) / "secret.txt") << "secret";
  fs::create_symlink(fs::path(srv->data_dir()) / "secret.txt", dir / "link.AppImage");
  fs::create_symlink(fs::path(srv->data_dir()) / "orvane.db", dir / "db.AppImage");
  for (const char* path : {"/v1/app/download/linux/x86_64/..%2F..%2F..%2Fsecret.txt",
                           "/v1/app/download/linux/x86_64/../../../secret.txt",
                           "/v1/app/download/linux/..%2F..%2F/secret.txt",
                           "/v1/app/download/linux/x86_64/.hidden",
                           "/v1/app/download/linux/x86_64/link.AppImage",
                           "/v1/app/download/linux/x86_64/db.AppImage",
                           "/v1/app/download/linux/x86_64/manifest.json",
                           "/v1/app/download/linux/x86_64/missing.AppImage",
                           "/v1/app/download/Linux/x86_64/p.AppImage",
                           "/v1/app/update/linux/x86_64/..%2F..%2F",
                           "/v1/app/update/..%2Fupdates/x86_64/1.0.0"}) {
    auto r = srv->api("GET", path);
    EXPECT_TRUE(r.status == 404 || r.status == 400) << path << " " << r.status;
    EXPECT_EQ(r.raw.find("secret"), std::string::npos) << path;
  }
  EXPECT_EQ(srv->api("GET", "/v1/app/download/linux/x86_64/p.AppImage").raw, "package");
}

TEST_F(UpdateTest, AManifestThatCannotBeReadIsAServerError) {
  fs::create_directories(dir);
  std::ofstream(dir / "manifest.json") << "{not json";
  EXPECT_EQ(srv->api("GET", "/v1/app/update/linux/x86_64/1.0.50").status, 500);
  publish({{"version", "2.0"}, {"url", "../escape"}, {"signature", "S"}});
  EXPECT_EQ(srv->api("GET", "/v1/app/update/linux/x86_64/1.0.50").status, 500);
}

}  // namespace
