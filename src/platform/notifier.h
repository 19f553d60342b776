#pragma once
// Desktop notifications through the freedesktop notification service.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // Hands the notification to the service and waits for its answer: the id
  // it gave the notification, or nothing when no notification service took it.
  std::optional<std::uint32_t> show(const Notification& n);
  // The notifications shown and not yet reported closed, oldest first (at
  // most the last 64 shown).
  std::vector<ShownNote> active();
  // Asks the service to close one of them; an id not among them is left alone.
  void close(std::uint32_t id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Escapes the characters the service's body markup would read as markup.
std::string escape_body_markup(const std::string& text);

}  // namespace orvane
