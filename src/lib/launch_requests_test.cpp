#include "lib/launch_requests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lib/base64.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class LaunchWords : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvane-launch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    write("a.eml", "Subject: a\r\n\r\nA\r\n");
    write("B.EML", "Subject: b\r\n\r\nB\r\n");
    write("notes.txt", "not mail");
    write("yüz %.eml", "Subject: c\r\n\r\nC\r\n");
    write("sub/inner.eml", "inner");
    fs::create_directories(dir + "/folder.eml");
    write(".eml", "dot only");
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(dir + "/" + rel).parent_path());
    std::ofstream(dir + "/" + rel, std::ios::binary) << content;
  }
  static Json eml(const std::string& name, const std::string& content) {
    return Json{{"kind", "eml"}, {"name", name}, {"base64", encode_base64(content)}};
  }
  static Json error(const char* message) { return Json{{"kind", "error"}, {"message", message}}; }

  std::string dir;
};

TEST_F(LaunchWords, EachWordBecomesOneRequestOrNothing) {
  const std::string long_link = "mailto:" + std::string(kMailtoMaxBytes - 7, 'x');
  struct Case {
    std::string word;
    std::optional<Json> want;
  } cases[] = {
      {"mailto:a@b.test", Json{{"kind", "mailto"}, {"url", "mailto:a@b.test"}}},
      {"  MAILTO:A@B.test?subject=Hi%20there \t", Json{{"kind", "mailto"}, {"url", "MAILTO:A@B.test?subject=Hi%20there"}}},
      // No-break and ideographic spaces are white space too.
      {"\xC2\xA0mailto:x@y.test\xE3\x80\x80", Json{{"kind", "mailto"}, {"url", "mailto:x@y.test"}}},
      {long_link, Json{{"kind", "mailto"}, {"url", long_link}}},
      {long_link + "y", error(kMailtoTooLong)},
      {"--hidden", std::nullopt},
      {"--", std::nullopt},
      {"--a.eml", std::nullopt},
      {"a.eml", eml("a.eml", "Subject: a\r\n\r\nA\r\n")},
      {"./B.EML", eml("B.EML", "Subject: b\r\n\r\nB\r\n")},
      {"sub/inner.eml", eml("inner.eml", "inner")},
      {"sub/../a.eml", eml("a.eml", "Subject: a\r\n\r\nA\r\n")},
      {"notes.txt", std::nullopt},
      {"missing.eml", std::nullopt},
      {"folder.eml", std::nullopt},
      {".eml", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"file://", std::nullopt},
      {"file:///nowhere/x.eml", std::nullopt},
      {"file://elsewhere/tmp/a.eml", std::nullopt},
      {"https://example.test/a.eml", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = launch_request_of(c.word, dir);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.word.substr(0, 60);
    if (got && c.want) EXPECT_EQ(*got, *c.want) << c.word.substr(0, 60);
  }
}

TEST_F(LaunchWords, FileUrlsArePercentDecodedAndAbsolutePathsNeedNoDirectory) {
  const Json c = eml("yüz %.eml", "Subject: c\r\n\r\nC\r\n");
  EXPECT_EQ(launch_request_of("file://" + dir + "/y%C3%BCz%20%25.eml", "/elsewhere"), c);
  EXPECT_EQ(launch_request_of("FILE://localhost" + dir + "/y%c3%bcz%20%25.eml", ""), c);
  EXPECT_EQ(launch_request_of("file://" + dir + "/a.eml?x=1#top", ""), eml("a.eml", "Subject: a\r\n\r\nA\r\n"));
  EXPECT_EQ(launch_request_of(dir + "/a.eml", "/elsewhere"), eml("a.eml", "Subject: a\r\n\r\nA\r\n"));
  EXPECT_FALSE(launch_request_of("file://" + dir + "/a%00.eml", ""));
  // A relative path is looked up in the directory its start gave, not in ours.
  EXPECT_FALSE(launch_request_of("a.eml", "/"));
}

TEST_F(LaunchWords, MailFilesAtAndPastTheSizeLimit) {
  for (auto [name, size] : {std::pair{"at.eml", kMailFileMaxBytes}, std::pair{"over.eml", kMailFileMaxBytes + 1}}) {
    std::ofstream(dir + "/" + name);
    fs::resize_file(dir + "/" + name, size);
  }
  auto at = launch_request_of("at.eml", dir);
  ASSERT_TRUE(at);
  EXPECT_EQ((*at)["kind"], "eml");
  EXPECT_EQ((*at)["base64"].get<std::string>().size(), (kMailFileMaxBytes + 2) / 3 * 4);
  EXPECT_EQ(launch_request_of("over.eml", dir), error(kMailFileTooLarge));
}

TEST_F(LaunchWords, AFileThatCannotBeReadIsAnError) {
  // A regular file whose every read fails.
  fs::create_symlink("/proc/self/mem", dir + "/broken.eml");
  EXPECT_EQ(launch_request_of("broken.eml", dir), error(kMailFileUnreadable));
  if (geteuid() != 0) {
    write("locked.eml", "x");
    chmod((dir + "/locked.eml").c_str(), 0);
    EXPECT_EQ(launch_request_of("locked.eml", dir), error(kMailFileUnreadable));
  }
}

TEST(LaunchQueue, KeepsTwentyDistinctRequestsInOrder) {
  Launches q;
  auto link = [](int i) { return Json{{"kind", "mailto"}, {"url", "mailto:u" + std::to_string(i) + "@x.test"}}; };
  EXPECT_FALSE(offer_launch_requests(q, {}));
  EXPECT_TRUE(offer_launch_requests(q, {link(0), link(0), link(1)}));
  EXPECT_EQ(q.queue.get().size(), 2u);
  std::vector<Json> many;
  for (int i = 0; i < 30; ++i) many.push_back(link(i));
  // Offered, though nothing of it has room: the page is still told.
  EXPECT_TRUE(offer_launch_requests(q, many));
  auto held = q.queue.get();
  ASSERT_EQ(held.size(), kLaunchQueueMax);
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i], link(static_cast<int>(i)));
  EXPECT_TRUE(offer_launch_requests(q, {link(25)}));
  EXPECT_EQ(q.queue.get().size(), kLaunchQueueMax);
  // Equal means the same kind and the same fields.
  Launches r;
  offer_launch_requests(r, {Json{{"kind", "eml"}, {"name", "a.eml"}, {"base64", "QQ=="}},
                            Json{{"kind", "eml"}, {"name", "b.eml"}, {"base64", "QQ=="}},
                            Json{{"kind", "eml"}, {"name", "a.eml"}, {"base64", "QQ=="}},
                            Json{{"kind", "error"}, {"message", kMailFileUnreadable}},
                            Json{{"kind", "error"}, {"message", kMailFileUnreadable}}});
  EXPECT_EQ(r.queue.get().size(), 3u);
}

}  // namespace
}  // namespace orvane
