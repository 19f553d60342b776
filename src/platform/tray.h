#pragma once
// The tray icon and its menu: a StatusNotifierItem of our own on the session
// bus with its menu exported over dbusmenu, or, while no StatusNotifierWatcher
// is on the bus, an XEmbed status icon (GTK shell only).
#include <functional>
#include <memory>
#include <string>

#include "platform/glib_loop.h"

namespace orvane {

// Each runs on the loop's thread.
struct TrayHandlers {
  std::function<void()> activate;  // left click on the icon
  std::function<void()> open;      // "Orvane'i aç"
  std::function<void()> compose;   // "Yeni posta"
  std::function<void()> quit;      // "Çıkış"
};

class Tray {
 public:
  // xembed_fallback: a GTK main loop runs on the loop's thread, so the XEmbed
  // icon can stand in while no watcher is there.
  Tray(GlibLoop& loop, std::string app_id, bool xembed_fallback);
  ~Tray();
  // Builds the icon and its menu; call once.
  void create(TrayHandlers handlers);
  // Any thread; kept for an icon that does not exist yet.
  void set_tooltip(const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
