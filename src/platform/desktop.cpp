#include "platform/desktop.h"

#include "platform/glib_loop.h"
#include "platform/launcher_badge.h"
#include "platform/notifier.h"

namespace orvane {

namespace {

class LinuxDesktop final : public Desktop {
 public:
  explicit LinuxDesktop(const DesktopOptions& o)
      : loop_(o.gtk_ui_loop ? GlibLoop::ui_thread() : GlibLoop::own_thread()),
        notifier_(*loop_, o.app_name, o.app_id),
        tray_(*loop_, o.app_id, o.gtk_ui_loop),
        badge_(*loop_, o.app_id + ".desktop") {}

  void set_click_handler(std::function<void(const std::optional<NoteTarget>&)> fn) override {
    notifier_.set_click_handler(std::move(fn));
  }
  std::optional<std::uint32_t> notify(const Notification& n) override { return notifier_.show(n); }
  std::vector<ShownNote> active() override { return notifier_.active(); }
  void close(std::uint32_t id) override { notifier_.close(id); }
  void create_tray(TrayHandlers handlers) override { tray_.create(std::move(handlers)); }
  void set_tooltip(const std::string& text) override { tray_.set_tooltip(text); }
  void set_launcher_count(std::uint32_t count, bool visible) override { badge_.set(count, visible); }

 private:
  std::unique_ptr<GlibLoop> loop_;  // outlives the parts below
  Notifier notifier_;
  Tray tray_;
  LauncherBadge badge_;
};

}  // namespace

std::unique_ptr<Desktop> make_desktop(const DesktopOptions& options) { return std::make_unique<LinuxDesktop>(options); }

}  // namespace orvane
