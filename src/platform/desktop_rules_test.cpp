#include "platform/desktop_rules.h"

#include <gtest/gtest.h>

#include "platform/notifier.h"

namespace orvane {
namespace {

using Json = nlohmann::json;

TEST(DesktopRules, CutCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"çğış", 2, "çğ"},                     // two bytes each
      {"a😀b😀", 3, "a😀b"},                 // four bytes, one character
      {"😀😀", 1, "😀"},
      {"", 0, ""},
      {"x", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_chars(c.text, c.max), c.want) << c.text << " / " << c.max;
}

TEST(DesktopRules, BodySplitsAtTheFirstLineFeedAfterTheCut) {
  auto one = build_notification("t", "tek satır", std::nullopt, std::nullopt);
  EXPECT_EQ(one.line1, "tek satır");
  EXPECT_FALSE(one.line2);
  auto three = build_notification("t", "bir\niki\nüç", std::nullopt, std::nullopt);
  EXPECT_EQ(three.line1, "bir");
  EXPECT_EQ(three.line2, "iki\nüç");
  // A line feed past the 600th character no longer splits the body.
  auto late = build_notification("t", std::string(600, 'a') + "\nb", std::nullopt, std::nullopt);
  EXPECT_EQ(late.line1, std::string(600, 'a'));
  EXPECT_FALSE(late.line2);
  auto first = build_notification("t", "\nrest", std::nullopt, std::nullopt);
  EXPECT_EQ(first.line1, "");
  EXPECT_EQ(first.line2, "rest");
  EXPECT_EQ(first.body(), "\nrest");
}

TEST(DesktopRules, TargetIsCheckedOrDropped) {
  struct Case {
    const char* name;
    Json target;
    bool arg_error;
    bool kept;
  } cases[] = {
      {"null", nullptr, false, false},
      {"valid", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", 7}}, false, true},
      {"uid at its limit", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", 4294967295u}}, false, true},
      {"uid null", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", nullptr}}, false, true},
      {"extra keys", {{"account", "acc-1234"}, {"folder", "inbox"}, {"x", {1, 2}}}, false, true},
      {"account of 7", {{"account", "acc-123"}, {"folder", "inbox"}}, false, false},
      {"account with a dot", {{"account", "acc.12345"}, {"folder", "inbox"}}, false, false},
      {"account with a letter beyond ASCII", {{"account", "hesapçık1"}, {"folder", "inbox"}}, false, false},
      {"folder of 400 bytes", {{"account", "acc-1234"}, {"folder", std::string(400, 'f')}}, false, true},
      {"folder of 401 bytes", {{"account", "acc-1234"}, {"folder", std::string(401, 'f')}}, false, false},
      {"empty folder", {{"account", "acc-1234"}, {"folder", ""}}, false, true},
      {"no account", {{"folder", "inbox"}}, true, false},
      {"account null", {{"account", nullptr}, {"folder", "inbox"}}, true, false},
      {"no folder", {{"account", "acc-1234"}}, true, false},
      {"folder a number", {{"account", "acc-1234"}, {"folder", 5}}, true, false},
      {"uid negative", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", -1}}, true, false},
      {"uid past 32 bits", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", 4294967296ull}}, true, false},
      {"uid a fraction", {{"account", "acc-1234"}, {"folder", "inbox"}, {"uid", 1.5}}, true, false},
      {"not an object", Json::array({1}), true, false},
  };
  for (const auto& c : cases) {
    TargetRead r = read_note_target(c.target);
    EXPECT_EQ(!r.arg_error.empty(), c.arg_error) << c.name;
    EXPECT_EQ(r.target.has_value(), c.kept) << c.name;
  }
  auto r = read_note_target({{"account", "acc-1234"}, {"folder", "INBOX/İş"}, {"uid", 9}});
  EXPECT_EQ(open_payload(r.target).dump(), R"({"account":"acc-1234","folder":"INBOX/İş","uid":9})");
  EXPECT_TRUE(open_payload(std::nullopt).is_null());
}

TEST(DesktopRules, BadgeShowsOnlyWithCountWishAndA32x32Image) {
  Json image = Json::array();
  for (int i = 0; i < 4096; ++i) image.push_back(i % 256);
  Json short_image = image;
  short_image.erase(short_image.end() - 1);
  Json bad_value = image;
  bad_value[10] = 256;
  Json text_value = image;
  text_value[0] = "0";
  struct Case {
    const char* name;
    std::uint32_t count;
    bool badge;
    Json overlay;
    bool visible;
  } cases[] = {
      {"all there", 5, true, image, true},
      {"count 0", 0, true, image, false},
      {"badge off", 5, false, image, false},
      {"no image", 5, true, nullptr, false},
      {"4095 values", 5, true, short_image, false},
      {"a value over 255", 5, true, bad_value, false},
      {"a text value", 5, true, text_value, false},
      {"not an array", 5, true, "image", false},
  };
  for (const auto& c : cases) EXPECT_EQ(badge_visible(c.count, c.badge, c.overlay), c.visible) << c.name;
  EXPECT_EQ(unread_title(0), "Orvane");
  EXPECT_EQ(unread_title(7), "Orvane (7)");
  EXPECT_EQ(unread_tooltip(0), "Orvane");
  EXPECT_EQ(unread_tooltip(7), "Orvane \u2014 7 okunmamış");
}

TEST(DesktopRules, BodyMarkupEscapesOnlyWhatMarkupReads) {
  EXPECT_EQ(escape_body_markup("a<b>&c \"d\" 'e'\nf"), "a&lt;b&gt;&amp;c \"d\" 'e'\nf");
}

}  // namespace
}  // namespace orvane
