#include "lib/window_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "lib/window_state.h"

namespace orvane {
namespace {

TEST(WindowRules, MessageReference) {
  EXPECT_TRUE(valid_message_ref("acc-12345678|INBOX|42"));
  // Empty parts pass, because the rule looks at length and characters, not at what stands between
  // the bars.
  EXPECT_TRUE(valid_message_ref("||1"));
  EXPECT_TRUE(valid_message_ref("a%20b|Gelen%20Kutusu|7"));
  EXPECT_TRUE(valid_message_ref(std::string(1200, 'a')));
  EXPECT_FALSE(valid_message_ref(std::string(1201, 'a')));
  EXPECT_FALSE(valid_message_ref(""));
  EXPECT_FALSE(valid_message_ref("a b"));
  EXPECT_FALSE(valid_message_ref("a/b"));
  EXPECT_FALSE(valid_message_ref("ç"));
}

TEST(WindowRules, ComposeToken) {
  EXPECT_TRUE(valid_compose_token("abcdefghij012345"));
  EXPECT_TRUE(valid_compose_token(std::string(64, 'Z')));
  EXPECT_FALSE(valid_compose_token("abcdefghij01234"));  // 15
  EXPECT_FALSE(valid_compose_token(std::string(65, 'Z')));
  // This has 16 characters, so the hyphen alone causes the refusal.
  EXPECT_FALSE(valid_compose_token("abcdefgh-j012345"));
}

TEST(WindowRules, PercentEncodingGivesBackTheReference) {
  // '%' becomes "%25", so "%20" turns into "%2520" and survives one decoding as "%20".
  EXPECT_EQ(percent_encode("a%20b|c.d_e-f~"), "a%2520b%7Cc.d_e-f~");
}

TEST(WindowRules, ComposeSize) {
  struct Case {
    std::optional<double> w, h;
    int ew, eh;
  } cases[] = {
      {std::nullopt, std::nullopt, 900, 780}, {100, 5000, 520, 2000}, {std::nullopt, 600, 900, 600},
      {NAN, INFINITY, 900, 780},              {4000, 100, 3000, 420}, {1000.4, 700.6, 1000, 701},
  };
  // The rows cover missing, non-finite, too small, too large and fractional sizes; 700.6 rounds to
  // 701.
  for (const auto& c : cases) {
    auto [w, h] = compose_window_size(c.w, c.h);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
  }
}

TEST(WindowState, SavesOneLabelKeepingOthersAndSurvivesBadFiles) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orvane-ws-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  WindowStateFile f((dir / "sub" / ".window-state.json").string());
  EXPECT_FALSE(f.load("main"));
  WindowGeometry g;
  g.width = 1400;
  g.height = 900;
  g.x = 10;
  g.y = 20;
  g.maximized = true;
  ASSERT_TRUE(f.save("main", g));
  WindowGeometry o;
  o.width = 600;
  o.height = 500;
  ASSERT_TRUE(f.save("other", o));
  auto back = f.load("main");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 1400);
  EXPECT_EQ(back->y, 20);
  EXPECT_TRUE(back->maximized);
  EXPECT_TRUE(f.load("other"));
  {
    std::ofstream(f.path()) << "{not json";
  }
  EXPECT_FALSE(f.load("main"));
  ASSERT_TRUE(f.save("main", g));
  EXPECT_TRUE(f.load("main"));
  {
    std::ofstream(f.path()) << R"({"main":{"width":"wide","height":-3}})";
  }
  EXPECT_FALSE(f.load("main"));
  // A file nested past the bound is unreadable too; the next save starts afresh.
  {
    std::ofstream(f.path()) << R"({"other":)" << std::string(1000000, '[') << std::string(1000000, ']') << "}";
  }
  EXPECT_FALSE(f.load("other"));
  ASSERT_TRUE(f.save("main", g));
  EXPECT_TRUE(f.load("main"));
  EXPECT_FALSE(f.load("other"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
