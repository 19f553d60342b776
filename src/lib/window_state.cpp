#include "lib/window_state.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lib/bounded_json.h"

namespace orvane {

namespace {
nlohmann::json read_all(const std::string& path) {
  std::ifstream in(path);
  if (!in) return nlohmann::json::object();
  std::stringstream ss;
  ss << in.rdbuf();
  ParsedJson j = parse_bounded_json(ss.str());
  return j.ok() && j.value.is_object() ? std::move(j.value) : nlohmann::json::object();
}

template <typename T>
void take(const nlohmann::json& o, const char* key, T& out) {
  auto it = o.find(key);
  if (it == o.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else {
    // A missing key, a wrong type or a fraction such as 1400.0 leaves the default in place.
    if (it->is_number_integer()) {
      auto v = it->get<long long>();
      // The range check comes before the cast, so the value fits an int.
      if (v > -1000000 && v < 1000000) out = static_cast<T>(v);
    }
  }
}
}  // namespace

std::optional<WindowGeometry> WindowStateFile::load(const std::string& label) const {
  auto all = read_all(path_);
  auto it = all.find(label);
  if (it == all.end() || !it->is_object()) return std::nullopt;
  WindowGeometry g;
  take(*it, "width", g.width);
  take(*it, "height", g.height);
  take(*it, "x", g.x);
  take(*it, "y", g.y);
  take(*it, "prev_x", g.prev_x);
  take(*it, "prev_y", g.prev_y);
  take(*it, "maximized", g.maximized);
  take(*it, "visible", g.visible);
  take(*it, "decorated", g.decorated);
  take(*it, "fullscreen", g.fullscreen);
  // Sizes default to 0, so an entry without a width or height is refused here as well.
  if (g.width <= 0 || g.height <= 0) return std::nullopt;
  return g;
}

bool WindowStateFile::save(const std::string& label, const WindowGeometry& g) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(path_).parent_path(), ec);
  auto all = read_all(path_);
  all[label] = {{"width", g.width},         {"height", g.height},   {"x", g.x},
                {"y", g.y},                 {"prev_x", g.prev_x},   {"prev_y", g.prev_y},
                {"maximized", g.maximized}, {"visible", g.visible}, {"decorated", g.decorated},
                {"fullscreen", g.fullscreen}};
  // The temporary file sits beside the target, so the rename stays within one folder.
  std::string tmp = path_ + ".tmp";
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << all.dump();
    if (!out) return false;
  }
  fs::rename(tmp, path_, ec);
  return !ec;
}

}  // namespace orvane
