#include "lib/config.h"

#include <cstdlib>

#ifndef ORVANE_DEFAULT_SERVICE_URL
#define ORVANE_DEFAULT_SERVICE_URL "https://api.orvane.example/v1/"
#endif
#ifndef ORVANE_PUBLISHER
#define ORVANE_PUBLISHER "Orvane"
#endif
#ifndef ORVANE_UPDATE_PUBKEY
#define ORVANE_UPDATE_PUBKEY ""
#endif

namespace orvane {

std::optional<std::string> real_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {

bool valid_service_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.substr(0, kScheme.size()) != kScheme) return false;
  // Eight characters of scheme plus five more, the least that can hold a one-letter host and /v1/.
  if (url.size() < kScheme.size() + 5) return false;
  if (url.substr(url.size() - 4) != "/v1/") return false;
  auto host_end = url.find('/', kScheme.size());
  if (host_end == kScheme.size()) return false;  // no host
  for (char c : url) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#' || c == '\\') return false;
  }
  return true;
}

std::string default_config_dir(EnvFn env, const std::string& identifier) {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG specification asks, and HOME is tried next.
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty() && (*x)[0] == '/') return *x + "/" + identifier;
  if (auto h = env("HOME"); h && !h->empty()) return *h + "/.config/" + identifier;
  return {};
}

}  // namespace

std::optional<AppConfig> build_config(EnvFn env, std::string* error) {
  AppConfig c;
  c.identity = {"Orvane", "1.0.50", "com.orvane.desktop", "Orvane masaüstü e-posta uygulaması", ORVANE_PUBLISHER};
  c.main_window = {"main", "index.html", "Orvane", 1320, 840, 980, 620, true, false, false};
  c.csp = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: https:"},
      {"font-src", "'self' data:"},
      {"connect-src", ""},
      {"frame-src", "'self' blob:"},
      {"object-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
  };
  c.service_url = ORVANE_DEFAULT_SERVICE_URL;
#ifdef ORVANE_DEVELOPMENT
  c.development = true;
  if (auto u = env("ORVANE_SERVICE_URL"); u && !u->empty()) c.service_url = *u;
  if (auto ca = env("ORVANE_CA_FILE"); ca && !ca->empty()) c.ca_file = *ca;
  if (auto d = env("ORVANE_CONFIG_DIR"); d && !d->empty()) c.config_dir = *d;
#endif
  if (!valid_service_url(c.service_url)) {
    if (error) *error = "service URL must be an https address ending in /v1/: " + c.service_url;
    return std::nullopt;
  }
  if (c.config_dir.empty()) c.config_dir = default_config_dir(env, c.identity.identifier);
  if (c.config_dir.empty()) {
    if (error) *error = "no configuration folder (HOME is not set)";
    return std::nullopt;
  }
  c.window_state_file = c.config_dir + "/.window-state.json";
  c.remembered_properties = {"size", "position", "maximized", "decorations", "fullscreen"};
  c.updater.endpoint = c.service_url + "app/update/{{target}}/{{arch}}/{{current_version}}";
  c.updater.public_key = ORVANE_UPDATE_PUBKEY;
#ifdef ORVANE_DEVELOPMENT
  if (auto k = env("ORVANE_UPDATE_PUBKEY"); k && !k->empty()) c.updater.public_key = *k;
#endif
  return c;
}

bool shell_group_allowed(ShellGroup group, std::string_view label) {
  bool is_main = label == "main";
  // A prefix test: msg-0 passes, while a bare msg is too short to equal it.
  bool is_msg = label.substr(0, 4) == "msg-";
  switch (group) {
    case ShellGroup::App:
    case ShellGroup::Autostart:
    case ShellGroup::Notifications: return is_main;
    case ShellGroup::Events: return is_main || is_msg;
    case ShellGroup::Window: return is_msg;
    case ShellGroup::Internal: return is_main || is_msg;
  }
  // Reached only by a value outside the enumerators, which is refused.
  return false;
}

}  // namespace orvane
