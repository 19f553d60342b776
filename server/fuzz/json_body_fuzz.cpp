// libFuzzer target: the server's reading of JSON bodies. Any bytes are refused or read without
// crashing; what is read stays within the nesting limit, serialises, and reads back the same;
// the limit alone decides between too deep and read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nlohmann::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json v;
  ov::JsonRead r = ov::read_json(text, v);
  // The same text with a limit it cannot reach (inputs are at most a few KB).
  json loose;
  ov::JsonRead unbounded = ov::read_json(text, loose, 1 << 20);
  switch (r) {
    case ov::JsonRead::ok: {
      if (unbounded != ov::JsonRead::ok || loose != v) std::abort();
      if (ov::json_depth(v) > ov::kMaxJsonDepth) std::abort();
      json again;
      if (ov::read_json(v.dump(), again) != ov::JsonRead::ok || again != v) std::abort();
      break;
    }
    case ov::JsonRead::malformed:
      if (unbounded != ov::JsonRead::malformed) std::abort();
      break;
    case ov::JsonRead::too_deep:
      // Reading stopped at the first level past the limit; the rest may still be malformed.
      if (unbounded == ov::JsonRead::too_deep) std::abort();
      if (unbounded == ov::JsonRead::ok && ov::json_depth(loose) <= ov::kMaxJsonDepth) std::abort();
      break;
  }
  return 0;
}
