// Reading JSON with the nesting bound, and measuring a value's nesting.
#include <gtest/gtest.h>

#include "util/json_limits.h"

namespace {

using nlohmann::json;
using ov::JsonRead;

std::string arrays(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonLimits, ReadRefusesPastTheDepth) {
  struct Case {
    const char* what;
    std::string text;
    JsonRead expect;
  } cases[] = {
      {"scalar", "42", JsonRead::ok},
      {"64 arrays", arrays(64), JsonRead::ok},
      {"65 arrays", arrays(65), JsonRead::too_deep},
      {"64 levels of objects and arrays", "{\"a\":" + arrays(63) + "}", JsonRead::ok},
      {"65 levels of objects and arrays", "{\"a\":[{\"b\":" + arrays(63) + "}]}", JsonRead::too_deep},
      {"a million opened, never closed", std::string(1000000, '['), JsonRead::too_deep},
      {"deep and then malformed", arrays(70) + "x", JsonRead::too_deep},
      {"malformed within the limit", "[[1,]]", JsonRead::malformed},
      {"invalid UTF-8", "\"\xff\"", JsonRead::malformed},
      {"empty", "", JsonRead::malformed},
  };
  for (auto& c : cases) {
    json out;
    EXPECT_EQ(ov::read_json(c.text, out), c.expect) << c.what;
  }
}

TEST(JsonLimits, DepthCountsContainersOnly) {
  EXPECT_EQ(ov::json_depth(json(1)), 0);
  EXPECT_EQ(ov::json_depth(json::array()), 1);
  EXPECT_EQ(ov::json_depth(json{{"a", {1, 2, {{"b", json::object()}}}}}), 4);
  // Past the limit the count stops early; a long value is never walked to its end.
  json deep;
  ASSERT_EQ(ov::read_json(arrays(64), deep), JsonRead::ok);
  EXPECT_EQ(ov::json_depth(deep), 64);
  json wrapped = json::array({deep});
  EXPECT_GT(ov::json_depth(wrapped), ov::kMaxJsonDepth);
}

}  // namespace
