#pragma once
// The host: the one object that owns the shared state, the command table, the
// configuration and the window shell, and wires them together. Every command
// handler and window-event handler reaches the program through it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "lib/app_state.h"
#include "lib/assets.h"
#include "lib/commands.h"
#include "lib/config.h"
#include "lib/worker_pool.h"
#include "shell/shell.h"

namespace orvane {

class CredentialStore;

// A bridge request's body as a shell read it.
struct BridgeBody {
  std::string content_type;  // the request's Content-Type
  std::string text;          // the body; empty when it was too large
  bool too_large = false;    // more than bridge_body_limit() bytes came
};

// Whether a Content-Type names JSON (application/json, any letter case, any parameters).
bool is_json_content_type(std::string_view content_type);

// What a shell needs to serve one page load.
struct PageRequest {
  std::string label;         // the window that asked (from the web view, never from the page)
  std::string path;          // the requested path, query and fragment already removed
  std::string shell_kind;    // "gtk" or "web"
  std::vector<std::string> connect_sources;  // the bridge's addresses for connect-src
  bool accepts_brotli = false;  // the client takes Content-Encoding: br
};

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Security-Policy, ...
  bool brotli = false;  // the body is the embedded Brotli text, sent as it is (Content-Encoding: br)
};

// Whether an Accept-Encoding value takes Brotli ("br", not given a zero q-value).
bool accepts_brotli(std::string_view accept_encoding);

// Whether a path names one of the built files whose names carry a hash of
// their content ("/assets/index-B3x_9aQe.js"): such a file never changes
// under its name, so a client may keep it.
bool is_immutable_asset(std::string_view path);

class Host {
 public:
  Host(AppConfig config, AssetTable assets);
  ~Host();

  AppConfig& config() { return config_; }
  AppState& state() { return state_; }
  PendingUpdate& pending_update() { return pending_update_; }
  Launches& launches() { return launches_; }
  CommandTable& commands() { return commands_; }
  WorkerPool& pool() { return *pool_; }
  Shell* shell() { return shell_; }
  void set_shell(Shell* shell) { shell_ = shell; }
  CredentialStore* credentials() { return credentials_.get(); }
  void set_credentials(std::unique_ptr<CredentialStore> store);

  // The most bytes the body of a call of `name` may hold. A shell stores no
  // more than that of a body; it reads the rest only to throw it away.
  std::size_t bridge_body_limit(const std::string& name) const;
  // Whether a shell may make a bridge call of `name` on a thread of its own
  // rather than the UI thread (a deferred command; an unknown name is refused
  // the same on any thread).
  bool callable_off_ui(const std::string& name) const;
  // Bridge entry point, called by a shell on the UI thread (or on its own
  // thread, see callable_off_ui); `done` is called exactly once, possibly
  // from another thread.
  void bridge_call(const std::string& label, const std::string& name, BridgeBody body,
                   std::function<void(Reply)> done);

  // Host events. Thread-safe: delivery is posted to the UI thread.
  void emit_all(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);
  // A window's page declared which events it listens to.
  void listen(const std::string& label, const std::string& event);
  void unlisten(const std::string& label, const std::string& event);
  void forget_window(const std::string& label);

  // Serves one embedded file with the content security policy for HTML.
  // Files other than pages go out in their embedded Brotli form to a client
  // that takes it.
  PageResponse serve_page(const PageRequest& req) const;

  // Window operations shared with other parts (UI thread).
  void bring_main_forward();
  void hide_main_to_tray();
  bool quit_gate();  // true: the program may end now
  // The quit of the tray menu and of a request from the system to end: when
  // the gate allows, the program is marked as quitting and its loop ends
  // with exit code 0. False: the gate refused and asked the pages.
  bool request_quit();
  // The window shell reports a window event; answers whether a close may go on.
  bool on_window_event(const std::string& label, WindowEvent ev);
  // Runs fn on the UI thread and waits until it has run (from a worker thread only).
  void run_on_ui_and_wait(const std::function<void()>& fn);

  // Start-up hook, run once on the UI thread after the main window exists.
  // Relative paths among the words are taken from `cwd`, the process's own
  // working directory.
  void startup_hook(const std::vector<std::string>& args, const std::string& cwd);
  // A second start of the program handed its words and working directory
  // over (UI thread): they are offered as launch requests, then the main
  // window comes forward.
  void second_start(const std::vector<std::string>& args, const std::string& cwd);
  // Turns the words into launch requests and queues them; when there were
  // any, every window hears "launch-request" (also when all were dropped).
  void offer_launch_words(const std::vector<std::string>& args, const std::string& cwd);
  // Extension seam of the tray, installed by the desktop services.
  std::function<void()> create_tray;

  std::atomic<std::uint64_t> window_counter{0};

 private:
  // Destroyed last: queued store work may still run while the pool winds down.
  std::unique_ptr<CredentialStore> credentials_;
  AppConfig config_;
  AssetTable assets_;
  AppState state_;
  PendingUpdate pending_update_;
  Launches launches_;
  CommandTable commands_;
  std::unique_ptr<WorkerPool> pool_;
  Shell* shell_ = nullptr;
  Guarded<std::map<std::string, std::set<std::string>>> listeners_;
  // Deferred calls not answered yet: the host is not taken down under them.
  std::mutex in_flight_mu_;
  std::condition_variable in_flight_cv_;
  std::size_t in_flight_ = 0;
};

}  // namespace orvane
