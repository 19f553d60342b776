#include "lib/bounded_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvane {
namespace {

// `levels` containers nested in each other, alternating arrays and objects.
std::string nested(std::size_t levels) {
  std::string open, close;
  for (std::size_t i = 0; i < levels; ++i) {
    open += i % 2 == 0 ? "[" : R"({"k":)";
    close += i % 2 == 0 ? ']' : '}';
  }
  std::reverse(close.begin(), close.end());
  return open + "1" + close;
}

TEST(BoundedJson, ReadsUpToTheLimitAndRefusesPastIt) {
  struct Case {
    const char* what;
    std::string text;
    JsonFault fault;
  };
  const Case cases[] = {
      {"flat object", R"({"a":[1,2,{"b":null}]})", JsonFault::None},
      {"a bare value", "42", JsonFault::None},
      {"exactly the limit", nested(kJsonMaxDepth), JsonFault::None},
      {"one level more", nested(kJsonMaxDepth + 1), JsonFault::TooDeep},
      {"arrays only, one level more", std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']'),
       JsonFault::TooDeep},
      {"a million levels", nested(1000000), JsonFault::TooDeep},
      {"a million levels never closed", std::string(1000000, '['), JsonFault::TooDeep},
      {"brackets inside a string are text", "[\"" + std::string(100000, '[') + "\"]", JsonFault::None},
      {"deep but broken before the limit", "[[[x", JsonFault::NotJson},
      {"empty", "", JsonFault::NotJson},
      {"not JSON", "not json", JsonFault::NotJson},
      {"two values", "{} {}", JsonFault::NotJson},
  };
  for (const auto& c : cases) {
    ParsedJson p = parse_bounded_json(c.text);
    EXPECT_EQ(p.fault, c.fault) << c.what;
    EXPECT_EQ(p.ok(), !p.value.is_discarded()) << c.what;
  }
}

TEST(BoundedJson, AValueAtTheLimitSurvivesCopyAndWriting) {
  ParsedJson p = parse_bounded_json(nested(kJsonMaxDepth));
  ASSERT_TRUE(p.ok());
  nlohmann::json copy = p.value;
  EXPECT_EQ(copy.dump(), nested(kJsonMaxDepth));
}

}  // namespace
}  // namespace orvane
