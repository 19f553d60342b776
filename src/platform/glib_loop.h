#pragma once
// The GLib main context on which the desktop integrations (notifications, tray,
// launcher count) live. Under the GTK shell it is the UI thread's own loop;
// elsewhere it is a thread of its own.
#include <functional>
#include <memory>
#include <thread>

namespace orvane {

class GlibLoop {
 public:
  // The default main context, run by the GTK shell on the UI thread.
  static std::unique_ptr<GlibLoop> ui_thread();
  // A thread of its own that runs the default main context, for shells
  // without a GLib loop (nothing else may run that context then).
  static std::unique_ptr<GlibLoop> own_thread();
  ~GlibLoop();

  // Runs fn on the loop's thread and waits for it. Called on the loop's thread, fn runs at once.
  void invoke(const std::function<void()>& fn);
  // Runs fn on the loop's thread soon.
  void post(std::function<void()> fn);
  bool on_loop_thread() const;

 private:
  GlibLoop() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
