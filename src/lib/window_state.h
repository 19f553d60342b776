#pragma once
// The window-state file: one JSON object keyed by window label, each value
// holding width, height, x, y, prev_x, prev_y, maximized, visible, decorated
// and fullscreen.
#include <optional>
#include <string>

namespace orvane {

struct WindowGeometry {
  int width = 0, height = 0;
  int x = 0, y = 0;
  int prev_x = 0, prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

class WindowStateFile {
 public:
  explicit WindowStateFile(std::string path) : path_(std::move(path)) {}
  // The remembered state of a window, or nullopt when none or the file is unreadable.
  std::optional<WindowGeometry> load(const std::string& label) const;
  // Writes one window's state, keeping the other entries. Written to a
  // temporary file and renamed, so a crash never leaves half a file.
  bool save(const std::string& label, const WindowGeometry& g) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orvane
