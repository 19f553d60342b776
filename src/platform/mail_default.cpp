#include "platform/mail_default.h"

#include <gio/gio.h>

namespace orvane {

namespace {

bool on_path(const std::string& program) {
  gchar* found = g_find_program_in_path(program.c_str());
  bool ok = found != nullptr;
  g_free(found);
  return ok;
}

bool start_detached(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  GError* err = nullptr;
  bool ok = g_spawn_async(nullptr, args.data(), nullptr,
                          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                          nullptr, nullptr, nullptr, &err);
  if (err) g_error_free(err);
  return ok;
}

bool first_that_starts(const std::vector<std::vector<std::string>>& commands) {
  for (auto& c : commands)
    if (start_detached(c)) return true;
  return false;
}

}  // namespace

std::optional<bool> mail_default_status(const std::string& desktop_id, const std::string& kind) {
  if (kind == "store") return std::nullopt;
  GAppInfo* info = g_app_info_get_default_for_uri_scheme("mailto");
  if (!info) return false;
  const char* id = g_app_info_get_id(info);
  bool mine = id && desktop_id == id;
  g_object_unref(info);
  return mine;
}

std::vector<std::vector<std::string>> mail_defaults_commands(const std::string& desktop_id,
                                                             const std::function<bool(const std::string&)>& have) {
  std::vector<std::vector<std::string>> out;
  if (have("gnome-control-center")) out.push_back({"gnome-control-center", "default-apps"});
  if (have("systemsettings")) out.push_back({"systemsettings", "kcm_componentchooser"});
  if (have("xfce4-mime-settings")) out.push_back({"xfce4-mime-settings"});
  if (have("xdg-mime")) out.push_back({"xdg-mime", "default", desktop_id, kMailtoScheme});
  return out;
}

bool open_mail_defaults(const std::string& desktop_id) {
  return first_that_starts(mail_defaults_commands(desktop_id, on_path));
}

std::vector<std::vector<std::string>> startup_settings_commands(const std::function<bool(const std::string&)>& have) {
  std::vector<std::vector<std::string>> out;
  if (have("gnome-tweaks")) out.push_back({"gnome-tweaks"});
  if (have("systemsettings")) out.push_back({"systemsettings", "kcm_autostart"});
  if (have("xfce4-session-settings")) out.push_back({"xfce4-session-settings"});
  return out;
}

bool open_startup_settings() { return first_that_starts(startup_settings_commands(on_path)); }

}  // namespace orvane
