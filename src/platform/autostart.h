#pragma once
// Start with the desktop session: an XDG autostart entry that runs the program
// with exactly the argument --hidden.
#include <string>

namespace orvane {

struct Autostart {
  std::string entry_path;  // …/autostart/com.orvane.desktop.desktop
  std::string exec_path;   // the program to start

  static Autostart for_current_user(const std::string& identifier);
  bool enable() const;
  bool disable() const;
  bool is_enabled() const;
};

}  // namespace orvane
