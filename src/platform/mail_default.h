#pragma once
// The default mail program: whether this program handles mailto links, and
// opening the place where the user changes it. Nothing here changes the
// choice behind the user's back: the last resort, making this program the
// handler with xdg-mime, runs only when the user pressed the button.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr const char* kMailtoScheme = "x-scheme-handler/mailto";

// Whether the desktop's handler of mailto is this program's desktop entry;
// nothing when it cannot be told (a store package, whose entry id the
// sandbox hides).
std::optional<bool> mail_default_status(const std::string& desktop_id, const std::string& kind);

// The programs tried, in order, to let the user change the default mail
// program: the desktop's settings where one is installed, else xdg-mime.
// `have` tells whether a program is on PATH.
std::vector<std::vector<std::string>> mail_defaults_commands(const std::string& desktop_id,
                                                             const std::function<bool(const std::string&)>& have);
// Starts the first of them that starts; false when none did.
bool open_mail_defaults(const std::string& desktop_id);

// The desktop's start-up applications settings (a store package only).
std::vector<std::vector<std::string>> startup_settings_commands(const std::function<bool(const std::string&)>& have);
bool open_startup_settings();

}  // namespace orvane
