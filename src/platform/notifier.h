#pragma once
// Desktop notifications through the freedesktop notification service.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_rules.h"
#include "platform/glib_loop.h"

namespace orvane {

class Notifier {
 public:
  // on_click runs on the loop's thread when the user activates a notification.
  using ClickFn = std::function<void(const std::optional<NoteTarget>&)>;
  Notifier(GlibLoop& loop, std::string app_name, std::string app_id);
  ~Notifier();
  void set_click_handler(ClickFn fn);
  // Hands the notification to the service and waits for its answer; false
  // when no notification service took it.
  bool show(const Notification& n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Escapes the characters the service's body markup would read as markup.
std::string escape_body_markup(const std::string& text);

}  // namespace orvane
