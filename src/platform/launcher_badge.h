#pragma once
// The unread count on the program's launcher button, through the
// com.canonical.Unity.LauncherEntry signal that docks and task bars follow.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/glib_loop.h"

namespace orvane {

class LauncherBadge {
 public:
  // desktop_file: the program's desktop file name, "com.orvane.desktop.desktop".
  LauncherBadge(GlibLoop& loop, std::string desktop_file);
  ~LauncherBadge();
  // Any thread.
  void set(std::int64_t count, bool visible);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
