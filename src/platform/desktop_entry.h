#pragma once
// Desktop entries this program writes itself: the autostart entry, and the
// application entry of an AppImage copy (which no package installed).
#include <string>

namespace orvane {

// A program path quoted for an Exec= line of the desktop-entry format.
std::string quote_exec(const std::string& path);
// Writes the file through a temporary one beside it, creating its folder.
bool write_entry_file(const std::string& path, const std::string& text);

// $XDG_DATA_HOME (else ~/.local/share); empty when neither is known.
std::string user_data_dir();

// The application entry of an AppImage copy, so that the desktop can start
// it for mailto links and mail files: written to
// {data}/applications/{desktop_id} with the AppImage as its program, and the
// icon copied from the AppImage's folder when it has one.
bool write_appimage_entry(const std::string& desktop_id, const std::string& appimage, const std::string& appdir);

}  // namespace orvane
