// The bridge's entry point: what it refuses before a command sees its
// arguments (content type, size, nesting) and what it lets through.
#include "lib/host.h"

#include <gtest/gtest.h>

#include "lib/bounded_json.h"
#include "lib/builtin_commands.h"

namespace orvane {
namespace {

constexpr const char* kJson = "application/json";

std::string deep_array(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Fixture {
  Host host{AppConfig{}, AssetTable{}};
  Fixture() {
    register_shell_operations(host);
    // Takes anything and answers which keys it got.
    host.commands().add({"probe", {{"x", ArgType::Any}}, Thread::UI, [](const Caller&, const Args& a) {
                           Json keys = Json::array();
                           for (const auto& [k, v] : a.json().items()) keys.push_back(k);
                           return Outcome::result(keys);
                         }, {}});
  }
  Reply call(const std::string& name, BridgeBody body) {
    Reply out{-1, nullptr};
    host.bridge_call("main", name, std::move(body), [&](Reply r) { out = std::move(r); });
    return out;
  }
};

TEST(Bridge, RefusesBodiesThatAreNotJsonTooLargeOrTooDeep) {
  const std::string depth_error = std::string(kBadArguments) + ": JSON en çok 64 düzey iç içe olabilir";
  const std::string object_error = std::string(kBadArguments) + ": bağımsız değişkenler bir JSON nesnesi olmalı";
  struct Case {
    const char* what;
    std::string name;
    BridgeBody body;
    int status;
    std::string error;  // empty: not checked
  };
  const Case cases[] = {
      {"a JSON object", "probe", {kJson, R"({"x":1})"}, 200, ""},
      {"no body at all", "probe", {kJson, ""}, 200, ""},
      {"type with parameters, any case", "probe", {"Application/JSON ; charset=UTF-8", "{}"}, 200, ""},
      {"a form's type", "probe", {"application/x-www-form-urlencoded", "{}"}, 415, kBodyNotJson},
      {"plain text", "probe", {"text/plain;charset=UTF-8", "{}"}, 415, kBodyNotJson},
      {"no type", "probe", {"", "{}"}, 415, kBodyNotJson},
      {"a longer type", "probe", {"application/jsonx", "{}"}, 415, kBodyNotJson},
      {"unknown name, whatever the body", "nope", {"text/plain", deep_array(1000000)}, 404, kUnknownCommand},
      {"the shell said too large", "probe", {kJson, "", true}, 413, kBodyTooLarge},
      {"nested to the limit", "probe", {kJson, R"({"x":)" + deep_array(kJsonMaxDepth - 1) + "}"}, 200, ""},
      {"one level more", "probe", {kJson, R"({"x":)" + deep_array(kJsonMaxDepth) + "}"}, 422, depth_error},
      {"a million levels in an unused argument", "probe", {kJson, R"({"y":)" + deep_array(1000000) + "}"}, 422,
       depth_error},
      {"a million levels, never closed", "probe", {kJson, std::string(1000000, '[')}, 422, depth_error},
      {"not an object", "probe", {kJson, "[1]"}, 422, object_error},
      {"not JSON", "probe", {kJson, "{x"}, 422, object_error},
  };
  Fixture f;
  for (const auto& c : cases) {
    Reply r = f.call(c.name, c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(r.body, (Json{{"error", c.error}})) << c.what;
    }
  }
}

TEST(Bridge, BodyLimitsFollowWhatEachCommandCarries) {
  Fixture f;
  EXPECT_EQ(f.host.bridge_body_limit("probe"), kBridgeBodyMax);
  EXPECT_EQ(f.host.bridge_body_limit("shell.event.emit"), kEventBodyMax);
  EXPECT_EQ(f.host.bridge_body_limit("shell.event.emit_to"), kEventBodyMax);
  EXPECT_EQ(f.host.bridge_body_limit("nope"), 0u);
  // save_bytes' largest file in Base64 fits a command body; a send of 25 MiB of
  // attachments in Base64 fits an event.
  EXPECT_GE(kBridgeBodyMax, 55924056u + 1024);
  EXPECT_GE(kEventBodyMax, 34952536u + 1024);

  // An event body of exactly the limit is taken; one byte more is refused.
  auto emit_body = [](std::size_t size) {
    std::string head = R"({"event":"msgwin","payload":")";
    return head + std::string(size - head.size() - 2, 'a') + "\"}";
  };
  EXPECT_EQ(f.call("shell.event.emit", {kJson, emit_body(kEventBodyMax)}).status, 200);
  EXPECT_EQ(f.call("shell.event.emit", {kJson, emit_body(kEventBodyMax + 1)}).status, 413);
  EXPECT_EQ(f.call("shell.event.emit_to", {kJson, emit_body(kEventBodyMax + 1)}).status, 413);
  EXPECT_EQ(f.call("probe", {kJson, R"({"x":")" + std::string(kBridgeBodyMax, 'a') + "\"}"}).status, 413);
}

}  // namespace
}  // namespace orvane
