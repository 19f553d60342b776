#include "platform/install_kind.h"

#include <cstdlib>
#include <filesystem>

namespace orvane {

namespace fs = std::filesystem;

InstallFacts read_install_facts() {
  InstallFacts f;
  std::error_code ec;
  f.flatpak = std::getenv("FLATPAK_ID") != nullptr || fs::exists("/.flatpak-info", ec);
  if (const char* a = std::getenv("APPIMAGE")) f.appimage = a;
  f.executable = fs::read_symlink("/proc/self/exe", ec).string();
  return f;
}

std::string install_kind_of(const InstallFacts& f) {
  if (f.flatpak) return "store";
  // An AppImage runs from a mount of itself; APPIMAGE names the real file,
  // which must exist for an update to be able to replace it.
  std::error_code ec;
  if (!f.appimage.empty() && fs::path(f.appimage).is_absolute() && fs::is_regular_file(f.appimage, ec)) return "installer";
  return "portable";
}

namespace {
const InstallFacts& facts() {
  static const InstallFacts f = read_install_facts();
  return f;
}
}  // namespace

const std::string& install_kind() {
  static const std::string kind = install_kind_of(facts());
  return kind;
}

bool is_packaged() { return facts().flatpak; }

std::string appimage_path() { return install_kind() == "installer" ? facts().appimage : std::string(); }

}  // namespace orvane
