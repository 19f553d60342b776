#include "lib/bounded_json.h"

namespace orvane {

using Json = nlohmann::json;

namespace {
// Thrown from the parser callback: the callback can only keep or drop a value,
// and dropping would still read the rest; the exception ends the reading at
// the first level too many, before anything below it is built.
struct TooDeep {};
}  // namespace

ParsedJson parse_bounded_json(std::string_view text) {
  auto guard = [](int depth, Json::parse_event_t event, Json&) {
    // `depth` counts the containers already open around this one.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kJsonMaxDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    Json v = Json::parse(text.data(), text.data() + text.size(), guard, /*allow_exceptions=*/false);
    if (v.is_discarded()) return {std::move(v), JsonFault::NotJson};
    return {std::move(v), JsonFault::None};
  } catch (const TooDeep&) {
    return {Json(Json::value_t::discarded), JsonFault::TooDeep};
  }
}

}  // namespace orvane
