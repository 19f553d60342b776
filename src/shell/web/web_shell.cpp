// The development window shell: the same host with its pages served over HTTP
// on a loopback address, so that any browser can show them. Each window has an
// unguessable secret in its address; the bridge speaks the same protocol and
// host events reach the page as server-sent events. One line per window opened
// or closed goes to standard output for test drivers.
//
// Dialogs are answered by the driver: a save dialog, or the page's alert or
// confirm box, prints `dialog <id> <label> <save|alert|confirm> <JSON text>`
// and waits until the driver posts the answer to the control address printed
// at start (`control <url>`): `<url>dialog/<id>` with {"path": …},
// {"cancel": true} or {"fail": true} for a save, {"ok": true|false} for a box.
// The control address has a secret of its own that no page is given, so a
// page cannot answer its own save dialog.
#include <httplib.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/bounded_json.h"
#include "lib/host.h"
#include "shell/web/event_queue.h"
#include "orvane/growing_pool.h"
#include "orvane/wide_server.h"
#include "shell/backends.h"

// Two sets of threads meet here. HTTP workers check each request's address, then turn bridge
// calls, closes and quits into tasks on a queue, which the thread inside run() takes one at a
// time. Host events go the other way: they are put into a per-window queue that the page's open
// event stream drains. The server must be bound and listening before windows are created, because
// their printed addresses contain its port. Ending the loop closes the streams first and then
// joins the server thread.
extern char** environ;

namespace orvane {

namespace {

// label, secret and page are filled in before the window enters the map and stay fixed, so workers
// read them without a lock. title and visible change later, under the shell's mu_.
struct WebWindow {
  std::string label;
  std::string secret;
  std::string page;
  std::string title;
  bool visible = false;
  // Events for the page; kept until a stream takes them (bounded).
  std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
};

// 24 random bytes become 48 lower-case hex digits plus the closing NUL, hence the 49-character
// buffer. The routes accept just 0-9 and a-f in this place, so another encoding would need a new
// pattern.
std::string random_secret() {
  unsigned char r[24];
  randombytes_buf(r, sizeof r);
  char hex[sizeof r * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, r, sizeof r);
  return hex;
}

// One write per line: lines come from several threads and must not mix.
void line(const std::string& s) {
  std::string l = s + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

// A dialog waiting for the driver's answer.
struct PendingDialog {
  std::string label;
  std::function<void(const nlohmann::json& answer)> answer;  // called once, with null when the window went
};

class WebShell final : public Shell {
 public:
  WebShell(Host& host, std::string listen) : host_(host), listen_(std::move(listen)) {}

  // Covers a shell whose run() was never reached: destroying a joinable std::thread would
  // terminate the process. After a normal run() the thread is already joined.
  ~WebShell() override {
    server_.stop();
    if (server_thread_.joinable()) server_thread_.join();
  }

  bool start() {
    std::string bind_host = "127.0.0.1";
    int port = 0;
    auto colon = listen_.rfind(':');
    if (colon != std::string::npos) {
      bind_host = listen_.substr(0, colon);
      port = std::atoi(listen_.c_str() + colon + 1);
    }
    if (bind_host != "127.0.0.1" && bind_host != "localhost") {
      std::fprintf(stderr, "orvane: the web shell listens on loopback only\n");
      return false;
    }
    // Each connection holds a thread for its life (an event stream, a call
    // waiting for the service): threads are added as connections come.
    server_.new_task_queue = [] { return new GrowingPool(512); };
    server_.set_keep_alive_max_count(1000);
    server_.set_tcp_nodelay(true);  // small bridge answers must not wait for the peer's delayed ACK
    server_.set_payload_max_length(kBridgeBodyMax);
    routes();
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else {
      port_ = server_.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) return false;
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    server_.widen_backlog();
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    line("listening " + origin_ + "/");
    line("control " + origin_ + "/control/" + control_secret_ + "/");
    return true;
  }

  // --- Shell ----------------------------------------------------------------
  bool create_window(const WindowSpec& spec) override {
    auto w = std::make_shared<WebWindow>();
    w->label = spec.label;
    w->secret = random_secret();
    w->page = spec.page;
    w->title = spec.title;
    w->visible = spec.visible;
    {
      // The check and the insert share one lock. A label already in use leaves the existing window
      // as it was and prints nothing.
      std::lock_guard lock(mu_);
      if (windows_.count(spec.label)) return false;
      windows_[spec.label] = w;
    }
    line("window " + spec.label + " " + origin_ + "/w/" + spec.label + "/" + w->secret + "/" + spec.page);
    if (spec.visible) line("shown " + spec.label);
    return true;
  }
  bool has_window(const std::string& label) const override {
    std::lock_guard lock(mu_);
    return windows_.count(label) > 0;
  }
  std::vector<std::string> window_labels() const override {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& [l, _] : windows_) out.push_back(l);
    return out;
  }
  void show(const std::string& label) override { set_visible(label, true); }
  void hide(const std::string& label) override { set_visible(label, false); }
  void unminimize(const std::string&) override {}
  void focus(const std::string& label) override {
    if (has_window(label)) line("focused " + label);
  }
  void request_close(const std::string& label) override {
    if (!has_window(label)) return;
    // A false answer from the host keeps the window open.
    if (!host_.on_window_event(label, WindowEvent::CloseRequested)) return;
    destroy(label);
  }
  void set_title(const std::string& label, const std::string& title) override {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second->title = title;
  }
  void set_memory_target(const std::string&, MemoryTarget) override {}

  void deliver_event(const std::string& label, const std::string& event,
                     const std::shared_ptr<const std::string>& payload) override {
    std::shared_ptr<WebWindow> w = find(label);
    if (!w) return;
    w->events->push(event, payload);
  }

  // Unless the variable is exactly "1", the address is just printed and the call succeeds.
  // Otherwise the result tells whether the process started, not whether the address opened.
  bool open_with_system(const std::string& url) override {
    line("external " + url);
    if (const char* v = std::getenv("ORVANE_OPEN_EXTERNAL"); v && std::string(v) == "1") {
      pid_t pid;
      const char* argv[] = {"xdg-open", url.c_str(), nullptr};
      if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
      // Collects the child's exit status without holding up the UI thread, so no zombie process
      // stays behind.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
    return true;
  }

  void ask_save_path(const std::string& label, const std::string& proposed_name,
                     std::function<void(SaveChoice)> done) override {
    if (!has_window(label)) return done(SaveChoice{SaveChoice::Kind::Failed, {}});
    open_dialog(label, "save", proposed_name, [this, done = std::move(done)](const nlohmann::json& a) {
      SaveChoice c{SaveChoice::Kind::Cancelled, {}};
      if (a.is_object() && a.contains("path") && a["path"].is_string()) {
        c = SaveChoice{SaveChoice::Kind::Chosen, a["path"].get<std::string>()};
      } else if (a.is_object() && a.value("fail", false)) {
        c.kind = SaveChoice::Kind::Failed;
      }
      // The dialog's answer reaches the host on its UI thread, as in the GTK shell.
      post_to_ui([done, c] { done(c); });
    });
  }

  bool reveal_file(const std::string& path) override {
    line("reveal " + path);
    return true;
  }

  void quit(int exit_code) override {
    {
      std::lock_guard lock(qmu_);
      exit_code_ = exit_code;
      stopping_ = true;
    }
    qcv_.notify_all();
  }

  void post_to_ui(std::function<void()> fn) override {
    {
      std::lock_guard lock(qmu_);
      queue_.push_back(std::move(fn));
    }
    qcv_.notify_one();
  }

  int run(std::function<void()> on_started) override {
    on_started();
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(qmu_);
        qcv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
    std::vector<std::shared_ptr<WebWindow>> all;
    {
      std::lock_guard lock(mu_);
      for (auto& [l, w] : windows_) all.push_back(w);
    }
    for (auto& w : all) w->events->close();
    server_.stop();
    if (server_thread_.joinable()) server_thread_.join();
    std::lock_guard lock(qmu_);
    return exit_code_;
  }

 private:
  std::shared_ptr<WebWindow> find(const std::string& label) const {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

  void set_visible(const std::string& label, bool visible) {
    bool changed = false;
    {
      std::lock_guard lock(mu_);
      auto it = windows_.find(label);
      if (it == windows_.end()) return;
      changed = it->second->visible != visible;
      it->second->visible = visible;
    }
    // Printed on a real change only: showing a visible window again gives no second line.
    if (changed) line(std::string(visible ? "shown " : "hidden ") + label);
  }

  void open_dialog(const std::string& label, const std::string& kind, const std::string& text,
                   std::function<void(const nlohmann::json&)> answer) {
    std::uint64_t id;
    {
      std::lock_guard lock(dmu_);
      id = ++dialog_counter_;
      dialogs_[id] = PendingDialog{label, std::move(answer)};
    }
    line("dialog " + std::to_string(id) + " " + label + " " + kind + " " +
         nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  // Takes a pending dialog out of the table, so that it is answered once.
  std::optional<PendingDialog> take_dialog(std::uint64_t id) {
    std::lock_guard lock(dmu_);
    auto it = dialogs_.find(id);
    if (it == dialogs_.end()) return std::nullopt;
    PendingDialog d = std::move(it->second);
    dialogs_.erase(it);
    return d;
  }

  void cancel_dialogs(const std::string& label) {
    std::vector<PendingDialog> gone;
    {
      std::lock_guard lock(dmu_);
      for (auto it = dialogs_.begin(); it != dialogs_.end();) {
        if (it->second.label == label) {
          gone.push_back(std::move(it->second));
          it = dialogs_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& d : gone) d.answer(nullptr);
  }

  void destroy(const std::string& label) {
    std::shared_ptr<WebWindow> w;
    bool last = false;
    {
      std::lock_guard lock(mu_);
      auto it = windows_.find(label);
      if (it == windows_.end()) return;
      w = it->second;
      windows_.erase(it);
      last = windows_.empty();
    }
    w->events->close();
    cancel_dialogs(label);
    line("closed " + label);
    host_.on_window_event(label, WindowEvent::Destroyed);
    if (last) quit(0);
  }

  // The window a request speaks for, when its address holds the right secret
  // and it comes from our own origin.
  std::shared_ptr<WebWindow> authorise(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + std::to_string(port_) && host != "localhost:" + std::to_string(port_)) {
      res.status = 403;
      res.set_content(R"({"error":"forbidden"})", "application/json");
      return nullptr;
    }
    // Browsers leave Origin out of ordinary page loads, so its absence is accepted.
    if (req.has_header("Origin")) {
      std::string origin = req.get_header_value("Origin");
      if (origin != origin_ && origin != "http://localhost:" + std::to_string(port_)) {
        res.status = 403;
        res.set_content(R"({"error":"forbidden"})", "application/json");
        return nullptr;
      }
    }
    std::string label = req.matches[1];
    std::string secret = req.matches[2];
    auto w = find(label);
    // The lengths must match first, because sodium_memcmp reads the same number of bytes from both
    // sides, in constant time. An unknown label and a wrong secret get the same answer.
    if (!w || w->secret.size() != secret.size() ||
        sodium_memcmp(w->secret.data(), secret.data(), secret.size()) != 0) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return nullptr;
    }
    return w;
  }

  void routes() {
    const char* prefix = R"(/w/([A-Za-z0-9-]+)/([0-9a-f]+))";
    // Bridge calls. The body is read as it comes, kept only up to the limit
    // of its command and otherwise thrown away piece by piece, so that no
    // request makes the host hold more than a command can use.
    server_.Post(std::string(prefix) + R"(/ipc/(.*))",
                 [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      auto w = authorise(req, res);
      std::string name = req.matches.size() > 3 ? std::string(req.matches[3]) : std::string();
      BridgeBody body{req.get_header_value("Content-Type"), {}, false};
      const std::size_t limit = w && is_json_content_type(body.content_type) ? host_.bridge_body_limit(name) : 0;
      const std::uint64_t declared = req.get_header_value<std::uint64_t>("Content-Length");
      // A body of known length is kept in one allocation, not regrown as it comes.
      if (declared <= limit) body.text.reserve(static_cast<std::size_t>(declared));
      std::size_t received = 0;
      bool whole = read([&](const char* data, size_t n) {
        received += n;
        if (received <= limit) {
          body.text.append(data, n);
        } else if (!body.too_large) {
          body.too_large = true;
          body.text = std::string();
        }
        // No command takes more; a longer chunked body is not read to its end.
        return received <= kBridgeBodyMax;
      });
      if (!w) return;
      if (!whole) {
        // Past the largest body any command takes (the server's own limit
        // skips a declared length unread), or a request that broke off.
        res.set_header("Connection", "close");
        if (received <= kBridgeBodyMax && declared <= kBridgeBodyMax) {
          res.status = 400;
          return;
        }
        body.too_large = true;
      }
      auto promise = std::make_shared<std::promise<Reply>>();
      auto future = promise->get_future();
      std::string label = w->label;
      auto answer = [promise](Reply r) { promise->set_value(std::move(r)); };
      if (host_.callable_off_ui(name)) {
        // Started from this thread: the UI thread has no part in it.
        host_.bridge_call(label, name, std::move(body), answer);
      } else {
        post_to_ui([this, label, name, body = std::move(body), answer]() mutable {
          host_.bridge_call(label, name, std::move(body), answer);
        });
      }
      // Once the loop has stopped, calls still queued never run: answer them
      // so that the server can shut down instead of waiting for them forever.
      while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        std::lock_guard lock(qmu_);
        if (stopping_) {
          res.status = 503;
          res.set_content(R"({"error":"Uygulama kapanıyor"})", "application/json");
          return;
        }
      }
      Reply r = future.get();
      res.status = r.status;
      res.set_header("Cache-Control", "no-store");
      res.set_content(r.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
    });
    // The page's alert and confirm boxes (the injected script sends them here
    // with a synchronous request, so the page waits as it would for a box).
    server_.Post(std::string(prefix) + "/dialog", [this](const httplib::Request& req, httplib::Response& res) {
      auto w = authorise(req, res);
      if (!w) return;
      nlohmann::json body = parse_bounded_json(req.body).value;
      std::string kind = body.is_object() ? body.value("kind", "") : "";
      if (kind != "alert" && kind != "confirm") {
        res.status = 422;
        return;
      }
      std::string text = body["text"].is_string() ? body["text"].get<std::string>() : "";
      auto promise = std::make_shared<std::promise<bool>>();
      auto answer = promise->get_future();
      open_dialog(w->label, kind, text, [promise](const nlohmann::json& a) {
        promise->set_value(a.is_object() && a.value("ok", false));
      });
      while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        std::lock_guard lock(qmu_);
        if (stopping_) {
          res.status = 503;
          return;
        }
      }
      res.set_content(nlohmann::json{{"ok", kind == "confirm" && answer.get()}}.dump(), "application/json");
    });
    // The driver's answer to a dialog. Pages never send it: a browser's
    // request carries an Origin, and only the driver knows the control secret.
    server_.Post(R"(/control/([0-9a-f]+)/dialog/([0-9]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string secret = req.matches[1];
      std::string host = req.get_header_value("Host");
      if (req.has_header("Origin") || (host != "127.0.0.1:" + std::to_string(port_) && host != "localhost:" + std::to_string(port_)) ||
          secret.size() != control_secret_.size() ||
          sodium_memcmp(secret.data(), control_secret_.data(), secret.size()) != 0) {
        res.status = 403;
        return;
      }
      nlohmann::json body = parse_bounded_json(req.body).value;
      if (!body.is_object()) {
        res.status = 422;
        return;
      }
      auto dialog = take_dialog(std::stoull(std::string(req.matches[2]).substr(0, 18)));
      if (!dialog) {
        res.status = 404;
        return;
      }
      dialog->answer(body);
      res.status = 204;
    });
    // The window's close button, for drivers that cannot press one.
    server_.Post(std::string(prefix) + "/close", [this](const httplib::Request& req, httplib::Response& res) {
      auto w = authorise(req, res);
      if (!w) return;
      std::string label = w->label;
      post_to_ui([this, label] { request_close(label); });
      res.status = 204;
    });
    // The tray's "Çıkış", for drivers without a tray: the quit gate decides,
    // exactly as the tray item does.
    server_.Post(std::string(prefix) + "/quit", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorise(req, res)) return;
      post_to_ui([this] {
        if (!host_.quit_gate()) return;
        host_.state().quitting.store(true);
        quit(0);
      });
      res.status = 204;
    });
    server_.Get(std::string(prefix) + "/events", [this](const httplib::Request& req, httplib::Response& res) {
      auto w = authorise(req, res);
      if (!w) return;
      auto q = w->events;
      res.set_header("Cache-Control", "no-store");
      std::uint64_t mine = q->open_stream();
      res.set_chunked_content_provider("text/event-stream",
                                       [q, mine](size_t, httplib::DataSink& sink) { return q->write_to(mine, sink); });
    });
    // Browsers ask every origin for an icon; the pages name their own.
    server_.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get(std::string(prefix) + "(/.*)?", [this](const httplib::Request& req, httplib::Response& res) {
      auto w = authorise(req, res);
      if (!w) return;
      std::string path = req.matches[3];
      std::string base = "/w/" + w->label + "/" + w->secret;
      PageRequest pr{w->label, path, "web", {origin_ + base + "/ipc/", origin_ + base + "/events", origin_ + base + "/dialog"},
                     accepts_brotli(req.get_header_value("Accept-Encoding"))};
      PageResponse page = host_.serve_page(pr);
      res.status = page.status;
      for (const auto& [k, v] : page.headers) res.set_header(k, v);
      if (!page.brotli) return res.set_content(std::move(page.body), page.content_type);
      // Already compressed: given with its length, so that the server sends it
      // as it is instead of compressing it again.
      auto bytes = std::make_shared<std::string>(std::move(page.body));
      res.set_content_provider(bytes->size(), page.content_type, [bytes](size_t at, size_t n, httplib::DataSink& sink) {
        return sink.write(bytes->data() + at, n);
      });
    });
  }

  Host& host_;
  std::string listen_;
  WideServer<httplib::Server> server_;
  std::thread server_thread_;
  int port_ = -1;
  std::string origin_;

  // Guards the map and each window's title and visible flag. It is not held together with qmu_ or
  // an event queue's lock, so these have no locking order to keep.
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<WebWindow>> windows_;

  const std::string control_secret_ = random_secret();
  std::mutex dmu_;
  std::map<std::uint64_t, PendingDialog> dialogs_;
  std::uint64_t dialog_counter_ = 0;

  // Guards the four fields below that the loop shares with other threads: queue_, stopping_,
  // exit_code_ and the state qcv_ waits on.
  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  int exit_code_ = 0;
};

}  // namespace

// The returned shell is already listening; bridge calls that arrive before run() wait in the
// queue. The host is kept by reference and must outlive the shell.
std::unique_ptr<Shell> make_web_shell(Host& host, const std::string& listen) {
  auto shell = std::make_unique<WebShell>(host, listen);
  if (!shell->start()) return nullptr;
  return shell;
}

}  // namespace orvane
