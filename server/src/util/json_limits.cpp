#include "util/json_limits.h"

#include <utility>
#include <vector>

namespace ov {

using json = nlohmann::json;

namespace {
struct TooDeep {};
}  // namespace

JsonRead read_json(std::string_view text, json& out, int max_depth) {
  // The callback's depth is the number of containers around the one that starts. Throwing stops
  // the parser at once; returning false would only drop the value and read on.
  auto guard = [max_depth](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_depth)
      throw TooDeep{};
    return true;
  };
  try {
    out = json::parse(text.begin(), text.end(), guard, false);
  } catch (const TooDeep&) {
    out = json();
    return JsonRead::too_deep;
  }
  return out.is_discarded() ? JsonRead::malformed : JsonRead::ok;
}

int json_depth(const json& v, int limit) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> todo{{&v, 0}};
  while (!todo.empty()) {
    auto [node, level] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    int here = level + 1;
    if (here > deepest) deepest = here;
    if (deepest > limit) return deepest;
    for (const auto& child : *node) todo.emplace_back(&child, here);
  }
  return deepest;
}

json stored_array(std::string_view text) {
  json out;
  if (read_json(text, out) != JsonRead::ok || !out.is_array()) return json::array();
  return out;
}

}  // namespace ov
