#include "lib/host.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "lib/launch_requests.h"
#include "lib/bounded_json.h"
#include "lib/charset.h"
#include "lib/credential_store.h"
#include "lib/csp.h"

namespace orvane {

namespace {
// Service calls hold no worker while they wait (api is deferred); a worker
// is held by a save waiting on its dialog (one per window, eleven windows at
// most), a download, a window being made, or the reading of a large answer.
constexpr unsigned kAsyncThreads = 16;
}  // namespace

Host::Host(AppConfig config, AssetTable assets)
    : config_(std::move(config)), assets_(assets), pool_(std::make_unique<WorkerPool>(kAsyncThreads)) {}

Host::~Host() {
  std::unique_lock lock(in_flight_mu_);
  in_flight_cv_.wait(lock, [this] { return in_flight_ == 0; });
}

void Host::set_credentials(std::unique_ptr<CredentialStore> store) { credentials_ = std::move(store); }

std::size_t Host::bridge_body_limit(const std::string& name) const {
  const CommandSpec* spec = commands_.find(name);
  return spec ? spec->max_body : 0;
}

bool Host::callable_off_ui(const std::string& name) const {
  const CommandSpec* spec = commands_.find(name);
  return !spec || spec->thread == Thread::Deferred;
}

bool is_json_content_type(std::string_view content_type) {
  return content_type_essence(content_type) == "application/json";
}

namespace {
Reply refusal(int status, std::string text) { return Reply{status, Json{{"error", std::move(text)}}}; }
}  // namespace

void Host::bridge_call(const std::string& label, const std::string& name, BridgeBody body,
                       std::function<void(Reply)> done) {
  // An unknown name is refused as unknown whatever its body.
  const CommandSpec* spec = commands_.find(name);
  if (!spec) return done(refusal(404, kUnknownCommand));
  // Only a page's own script can send JSON here: a form of another site
  // cannot set the type without the browser asking first.
  if (!is_json_content_type(body.content_type)) return done(refusal(415, kBodyNotJson));
  if (body.too_large || body.text.size() > spec->max_body) return done(refusal(413, kBodyTooLarge));
  Json args = Json::object();
  if (!body.text.empty()) {
    ParsedJson parsed = parse_bounded_json(body.text);
    body.text = std::string();  // the text is not needed once read
    if (parsed.fault == JsonFault::TooDeep) {
      return done(refusal(422, std::string(kBadArguments) + ": JSON en çok " + std::to_string(kJsonMaxDepth) +
                                   " düzey iç içe olabilir"));
    }
    if (!parsed.ok() || !parsed.value.is_object()) {
      return done(refusal(422, std::string(kBadArguments) + ": bağımsız değişkenler bir JSON nesnesi olmalı"));
    }
    args = std::move(parsed.value);
  }
  if (spec->thread == Thread::Deferred) {
    {
      std::lock_guard lock(in_flight_mu_);
      ++in_flight_;
    }
    done = [this, done = std::move(done)](Reply r) {
      done(std::move(r));
      std::lock_guard lock(in_flight_mu_);
      if (--in_flight_ == 0) in_flight_cv_.notify_all();
    };
  }
  Executors exec{[this](std::function<void()> fn) { pool_->post(std::move(fn)); }};
  dispatch(commands_, exec, Caller{label}, name, std::move(args), done);
}

void Host::listen(const std::string& label, const std::string& event) {
  listeners_.with([&](auto& m) { m[label].insert(event); });
}

void Host::unlisten(const std::string& label, const std::string& event) {
  listeners_.with([&](auto& m) {
    auto it = m.find(label);
    if (it != m.end()) it->second.erase(event);
  });
}

void Host::forget_window(const std::string& label) {
  listeners_.with([&](auto& m) { m.erase(label); });
}

namespace {
// Written out once, in the emitting thread, and shared by every window the
// event goes to: a payload may be tens of megabytes.
std::shared_ptr<const std::string> written(const Json& payload) {
  return std::make_shared<const std::string>(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}
}  // namespace

void Host::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  bool wanted = listeners_.with([&](auto& m) {
    auto it = m.find(label);
    return it != m.end() && it->second.count(event) > 0;
  });
  if (!wanted || !shell_) return;
  shell_->post_to_ui([this, label, event, text = written(payload)] {
    if (shell_->has_window(label)) shell_->deliver_event(label, event, text);
  });
}

void Host::emit_all(const std::string& event, const Json& payload) {
  std::vector<std::string> targets = listeners_.with([&](auto& m) {
    std::vector<std::string> out;
    for (const auto& [label, events] : m) {
      if (events.count(event)) out.push_back(label);
    }
    return out;
  });
  if (targets.empty() || !shell_) return;
  shell_->post_to_ui([this, targets, event, text = written(payload)] {
    for (const auto& label : targets) {
      if (shell_->has_window(label)) shell_->deliver_event(label, event, text);
    }
  });
}

// Whether an Accept-Encoding value takes Brotli ("br", not given a zero q-value).
bool accepts_brotli(std::string_view accept) {
  while (!accept.empty()) {
    auto comma = accept.find(',');
    std::string_view item = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    auto semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding != "br") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = item.substr(semi + 1);
    while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
    return !(q.rfind("q=0", 0) == 0 && q.find_first_not_of("0.", 2) == std::string_view::npos);
  }
  return false;
}

bool is_immutable_asset(std::string_view path) {
  constexpr std::string_view kDir = "/assets/";
  if (path.substr(0, kDir.size()) != kDir) return false;
  std::string_view name = path.substr(kDir.size());
  auto dot = name.rfind('.');
  if (name.find('/') != std::string_view::npos || dot == std::string_view::npos || dot < 9) return false;
  std::string_view hash = name.substr(dot - 8, 8);  // the bundler's 8 characters after the last '-'
  if (name[dot - 9] != '-') return false;
  return std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

PageResponse Host::serve_page(const PageRequest& req) const {
  PageResponse r;
  std::string path = req.path.empty() || req.path == "/" ? "/index.html" : req.path;
  if (path[0] != '/') path = "/" + path;
  const bool html = path.size() >= 5 && path.substr(path.size() - 5) == ".html";
  const AssetEntry* entry = assets_.find(path);
  std::optional<std::string> content;
  if (entry && !html && req.accepts_brotli) {
    content = std::string(reinterpret_cast<const char*>(entry->data), entry->size);
    r.brotli = true;
  } else if (entry) {
    content = assets_.read(path);
  }
  if (!content) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "not found";
    return r;
  }
  r.content_type = content_type_for(path);
  // A page carries a fresh nonce each load; a hashed file is the same for good.
  r.headers.emplace_back("Cache-Control", is_immutable_asset(path) ? "max-age=31536000, immutable" : "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (!html) {
    r.headers.emplace_back("Vary", "Accept-Encoding");
    if (r.brotli) r.headers.emplace_back("Content-Encoding", "br");
  }
  if (html) {
    std::string nonce = new_nonce();
    std::string head = "<meta name=\"orvane-window\" content=\"" + html_attr_escape(req.label) +
                       "\"><meta name=\"orvane-shell\" content=\"" + html_attr_escape(req.shell_kind) +
                       "\"><meta name=\"orvane-service\" content=\"" +
                       html_attr_escape(config_.service_url) + "\"><script>" + std::string(kInjectedScript) + "</script>";
    r.body = prepare_page(*content, nonce, head);
    r.headers.emplace_back("Content-Security-Policy",
                           build_csp(config_.csp, nonce, req.connect_sources, {injected_script_hash()}));
  } else {
    r.body = std::move(*content);
  }
  return r;
}

void Host::bring_main_forward() {
  if (!shell_ || !shell_->has_window("main")) return;
  // The memory target is raised before the window shows; hide_main_to_tray lowers it only after
  // hiding.
  shell_->set_memory_target("main", MemoryTarget::Normal);
  shell_->unminimize("main");
  shell_->show("main");
  shell_->focus("main");
}

void Host::hide_main_to_tray() {
  if (!shell_ || !shell_->has_window("main")) return;
  shell_->hide("main");
  shell_->set_memory_target("main", MemoryTarget::Low);
}

// Passes at once when quitting is already set. Otherwise a single busy window or pending work
// refuses the end, and the listening windows get quit-requested.
bool Host::quit_gate() {
  bool none_busy = state_.busy_windows.with([](const auto& s) { return s.empty(); });
  if (state_.quitting.load() || (none_busy && !state_.pending_work.load())) return true;
  bring_main_forward();
  emit_all("quit-requested", nullptr);
  return false;
}

bool Host::request_quit() {
  if (!quit_gate()) return false;
  state_.quitting.store(true);
  if (shell_) shell_->quit(0);
  return true;
}

bool Host::on_window_event(const std::string& label, WindowEvent ev) {
  bool is_msg = label.rfind("msg-", 0) == 0;
  if (is_msg) {
    if (ev == WindowEvent::CloseRequested) {
      bool busy = state_.busy_windows.with([&](const auto& s) { return s.count(label) > 0; });
      if (busy) {
        emit_to(label, "close-blocked", nullptr);
        return false;
      }
      return true;
    }
    // A busy mark left behind by a window that is gone would keep quit_gate refusing.
    state_.busy_windows.with([&](auto& s) { s.erase(label); });
    forget_window(label);
    return true;
  }
  if (label == "main" && ev == WindowEvent::CloseRequested) {
    if (state_.close_to_tray.get()) {
      hide_main_to_tray();
      return false;
    }
    return quit_gate();
  }
  if (ev == WindowEvent::Destroyed) forget_window(label);
  return true;
}

// Needs a shell, and would deadlock on the UI thread, which could not run the posted lambda while
// it waits here. Notifying under the mutex keeps the waiter from returning and destroying cv
// before notify_one is done.
void Host::run_on_ui_and_wait(const std::function<void()>& fn) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  shell_->post_to_ui([&] {
    fn();
    std::lock_guard lock(mu);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return done; });
}

void Host::offer_launch_words(const std::vector<std::string>& args, const std::string& cwd) {
  if (offer_launch_requests(launches_, launch_requests_of(args, cwd))) emit_all("launch-request", nullptr);
}

void Host::second_start(const std::vector<std::string>& args, const std::string& cwd) {
  offer_launch_words(args, cwd);
  bring_main_forward();
}

void Host::startup_hook(const std::vector<std::string>& args, const std::string& cwd) {
  if (create_tray) create_tray();
  offer_launch_words(args, cwd);
  bool hidden = false;
  for (const auto& a : args) {
    if (a == "--hidden") hidden = true;
  }
  if (hidden) {
    if (shell_) shell_->set_memory_target("main", MemoryTarget::Low);
  } else {
    bring_main_forward();
  }
}

}  // namespace orvane
