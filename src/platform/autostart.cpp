#include "platform/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop_entry.h"
#include "platform/install_kind.h"

namespace orvane {

namespace fs = std::filesystem;

Autostart Autostart::for_current_user(const std::string& identifier) {
  Autostart a;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  }
  if (!base.empty()) a.entry_path = base + "/autostart/" + identifier + ".desktop";
  // An AppImage's own process runs from a mount or a copy that is gone
  // after it ends: the entry starts the AppImage file itself.
  a.exec_path = appimage_path();
  if (a.exec_path.empty()) {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    a.exec_path = ec ? "orvane" : exe.string();
  }
  return a;
}

bool Autostart::enable() const {
  if (entry_path.empty()) return false;
  return write_entry_file(entry_path,
                          "[Desktop Entry]\nType=Application\nName=Orvane\nComment=Orvane masaüstü e-posta uygulaması\n"
                          "Exec=" + quote_exec(exec_path) + " --hidden\nX-GNOME-Autostart-enabled=true\nTerminal=false\n");
}

bool Autostart::disable() const {
  if (entry_path.empty()) return false;
  std::error_code ec;
  fs::remove(entry_path, ec);
  return !ec;
}

bool Autostart::is_enabled() const {
  if (entry_path.empty()) return false;
  std::ifstream in(entry_path);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return s.find("Hidden=true") == std::string::npos && s.find("X-GNOME-Autostart-enabled=false") == std::string::npos;
}

}  // namespace orvane
