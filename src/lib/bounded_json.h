#pragma once
// Reading JSON that comes from outside the program — bridge requests, service
// answers, live events, the files the host keeps — with its nesting bounded.
// Every JSON text the host reads goes through parse_bounded_json.
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// Objects and arrays nested in each other, counting the outermost one. The
// deepest value the page or the service ever sends is a few levels (a send
// body's attachments, user-prefs' widget settings, a message detail's
// addresses); 64 leaves ample room and keeps everything that copies, compares
// or writes a value out — all of which recurse once per level — shallow.
inline constexpr int kJsonMaxDepth = 64;

enum class JsonFault {
  None,
  NotJson,  // empty, not JSON, or more than one value
  TooDeep,  // nested past kJsonMaxDepth: refused while reading, never built
};

struct ParsedJson {
  nlohmann::json value;  // discarded unless ok()
  JsonFault fault = JsonFault::None;
  bool ok() const { return fault == JsonFault::None; }
};

ParsedJson parse_bounded_json(std::string_view text);

}  // namespace orvane
