#pragma once
// The window-shell interface: everything the host core asks of a windowing
// backend. Free of any toolkit type so that other backends can follow.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane {

struct WindowSpec {
  std::string label;
  std::string page;  // relative to the embedded root: "index.html?msg=..."
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  bool visible = true;
  bool remember_state = false;  // restore/save geometry through .window-state.json
};

enum class WindowEvent { CloseRequested, Destroyed };

enum class MemoryTarget { Normal, Low };

// What became of a save dialog.
struct SaveChoice {
  enum class Kind { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  // With Chosen: the chosen location as a local path; empty when the place
  // chosen has none (a location on a remote share, for one).
  std::string path;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // All of these must be called on the UI thread unless said otherwise.
  virtual bool create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  // Asks the window to close as if its close button had been pressed.
  virtual void request_close(const std::string& label) = 0;
  virtual void set_title(const std::string& label, const std::string& title) = 0;
  virtual void set_memory_target(const std::string& label, MemoryTarget target) = 0;
  // Delivers a host event to one window's page. The payload comes written
  // out as compact JSON, once for all the windows an event goes to.
  virtual void deliver_event(const std::string& label, const std::string& event,
                             const std::shared_ptr<const std::string>& payload) = 0;
  // Hands an address to the system's default handler.
  virtual bool open_with_system(const std::string& url) = 0;
  // Opens the native save dialog over a window with a proposed file name (no
  // filters, no title, no start folder). `done` is called once, on the UI
  // thread; the UI thread is not held while the dialog is open.
  virtual void ask_save_path(const std::string& label, const std::string& proposed_name,
                             std::function<void(SaveChoice)> done) = 0;
  // Shows a file in the file manager, selected in its folder. Any thread: it
  // may wait for the file manager to answer.
  virtual bool reveal_file(const std::string& path) = 0;
  // Ends the event loop; run() then returns this code.
  virtual void quit(int exit_code) = 0;

  // Thread-safe: runs fn on the UI thread soon.
  virtual void post_to_ui(std::function<void()> fn) = 0;
  // Runs the event loop until quit(); calls on_started once on the UI thread first.
  virtual int run(std::function<void()> on_started) = 0;
};

}  // namespace orvane
