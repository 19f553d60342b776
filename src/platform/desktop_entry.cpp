#include "platform/desktop_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvane {

namespace fs = std::filesystem;

std::string quote_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool write_entry_file(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
    out << text;
    if (!out) return false;
  }
  fs::rename(tmp, path, ec);
  return !ec;
}

std::string user_data_dir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
  return {};
}

bool write_appimage_entry(const std::string& desktop_id, const std::string& appimage, const std::string& appdir) {
  std::string data = user_data_dir();
  if (data.empty() || appimage.empty()) return false;
  std::string icon = "com.orvane.desktop";
  if (!appdir.empty()) {
    std::error_code ec;
    fs::path from = fs::path(appdir) / (icon + ".png");
    fs::path to = fs::path(data) / "icons/hicolor/256x256/apps" / (icon + ".png");
    if (fs::is_regular_file(from, ec)) {
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
  }
  return write_entry_file(data + "/applications/" + desktop_id,
                          "[Desktop Entry]\nType=Application\nName=Orvane\nGenericName=E-posta\nGenericName[en]=Email\n"
                          "Comment=Orvane masaüstü e-posta uygulaması\nComment[en]=Orvane desktop email\nExec=" +
                              quote_exec(appimage) + " %U\nIcon=" + icon +
                              "\nTerminal=false\nStartupWMClass=com.orvane.desktop\nCategories=Network;Email;\n"
                              "MimeType=x-scheme-handler/mailto;message/rfc822;\n");
}

}  // namespace orvane
