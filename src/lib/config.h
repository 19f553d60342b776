#pragma once
// The program's configuration fixed at build time: identity, the main window,
// the content security policy, what each kind of window may ask of the window
// shell, the updater and the remembered window properties. Development builds
// also read a few settings from the environment.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct Identity {
  std::string product_name;  // "Orvane"
  std::string version;       // "1.0.50"
  std::string identifier;    // "com.orvane.desktop"
  std::string description;   // "Orvane masaüstü e-posta uygulaması"
  std::string publisher;
};

struct MainWindowConfig {
  std::string label;  // "main"
  std::string page;   // "index.html"
  std::string title;  // "Orvane"
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool centered = true;
  bool visible = false;
  bool file_drop = false;
};

struct UpdaterConfig {
  std::string endpoint;    // service base URL + "app/update/{{target}}/{{arch}}/{{current_version}}"
  std::string public_key;  // minisign public key (Base64)
};

struct AppConfig {
  Identity identity;
  MainWindowConfig main_window;
  // The policy's directives in order; connect-src is completed per shell.
  std::vector<std::pair<std::string, std::string>> csp;
  UpdaterConfig updater;
  std::string service_url;  // https://…/v1/
  std::string ca_file;      // extra CA to trust (development)
  std::string config_dir;   // where .window-state.json and other files go
  std::string window_state_file;
  std::vector<std::string> remembered_properties;  // size, position, maximized, decorations, fullscreen
  bool development = false;
};

// Environment lookup, injectable for tests.
using EnvFn = std::optional<std::string> (*)(const char*);
std::optional<std::string> real_env(const char* name);

// Builds the configuration. Returns nullopt and sets `error` when a value is
// unusable (the program then ends with exit code 101).
std::optional<AppConfig> build_config(EnvFn env, std::string* error);

// Operation groups of the window shell's built-in operations.
enum class ShellGroup { App, Autostart, Events, Notifications, Window, Internal };
// Whether a window with this label may use the group's operations.
bool shell_group_allowed(ShellGroup group, std::string_view label);

}  // namespace orvane
