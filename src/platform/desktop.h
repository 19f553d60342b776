#pragma once
// What the host asks of the desktop: notifications, the tray icon and the
// launcher count. The host's commands speak to this interface; tests give it
// a recording stand-in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_rules.h"
#include "platform/tray.h"

namespace orvane {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Called from the notification service's side; the host hops to its UI thread.
  virtual void set_click_handler(std::function<void(const std::optional<NoteTarget>&)> fn) = 0;
  // UI thread. The id the notification service gave it; empty when no
  // service took the notification.
  virtual std::optional<std::uint32_t> notify(const Notification& n) = 0;
  // UI thread. The notifications this run showed that are still on screen,
  // oldest first, as far as the service has said so.
  virtual std::vector<ShownNote> active() = 0;
  // UI thread. Takes the notification off the screen; nothing when it is gone already.
  virtual void close(std::uint32_t id) = 0;
  virtual void create_tray(TrayHandlers handlers) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_launcher_count(std::uint32_t count, bool visible) = 0;
};

struct DesktopOptions {
  std::string app_name;  // "Orvane"
  std::string app_id;    // "com.orvane.desktop"
  // The GTK shell runs a GLib loop on the UI thread; the integrations live
  // there and the XEmbed tray can stand in. Otherwise they get a thread.
  bool gtk_ui_loop = false;
};
std::unique_ptr<Desktop> make_desktop(const DesktopOptions& options);

}  // namespace orvane
