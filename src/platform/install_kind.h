#pragma once
// How this copy of the program was installed: "store" (a Flatpak, updated by
// its store), "installer" (an AppImage, which updates itself) or "portable".
#include <string>

namespace orvane {

struct InstallFacts {
  bool flatpak = false;        // FLATPAK_ID is set or /.flatpak-info exists
  std::string appimage;        // $APPIMAGE, the file the program runs from
  std::string executable;      // this process's executable
};

InstallFacts read_install_facts();
// Read once per process and kept.
const std::string& install_kind();
bool is_packaged();
// The AppImage this copy runs from ($APPIMAGE): what an update replaces and
// what starting with the session runs; empty for the other kinds.
std::string appimage_path();
std::string install_kind_of(const InstallFacts& facts);

}  // namespace orvane
