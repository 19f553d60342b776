// The desktop window shell: GTK 3 windows with a WebKitGTK web view each. The
// embedded files are served from the program's own scheme, the bridge rides on
// the same scheme, and host events are handed to the page's injected dispatcher.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/host.h"
#include "lib/nav_guard.h"
#include "lib/window_state.h"
#include "shell/backends.h"

namespace orvane {

namespace {

constexpr const char* kScheme = "orvane";
constexpr const char* kSchemeHost = "localhost";
// Spells out kScheme and kSchemeHost once more, so a change to either must be made here too. It
// has no trailing slash because the Origin header is compared with it exactly; page and bridge
// addresses add their own "/".
constexpr const char* kOrigin = "orvane://localhost";

struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool remember = false;
  guint save_timer = 0;
  std::vector<GtkFileChooserNative*> saves;  // save dialogs open over the window
};

class GtkShell;

struct PendingSave {
  GtkShell* shell;
  std::string label;
  std::function<void(SaveChoice)> done;
};

// Carries a bridge answer from whichever thread produced it to the UI thread. It stands for one
// reference on the request, taken before the call and released after the answer is sent.
struct BridgeReply {
  WebKitURISchemeRequest* request;
  Reply reply;
};

class GtkShell final : public Shell {
 public:
  GtkShell(Host& host, GtkShellOptions options) : host_(host), options_(options) {
    // These two values are what on_decide_policy hands to nav_allowed, so the navigation guard and
    // the scheme handler agree on which pages are the program's own.
    origins_.page_scheme = kScheme;
    origins_.page_host = kSchemeHost;
    const std::string& dir = host_.config().config_dir;
    // The storage directories are construct-only properties, so the data manager is built first
    // and handed to the context. The context takes its own reference, which is why the local one
    // is dropped straight after.
    auto* manager = webkit_website_data_manager_new("base-data-directory", (dir + "/webdata").c_str(),
                                                    "base-cache-directory", (dir + "/webcache").c_str(), nullptr);
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
    g_object_unref(manager);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_);
    // Marking the scheme as secure lets its pages count as a secure context, and CORS support lets
    // fetch requests be made to it, which the bridge under /ipc/ uses.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);
    }
    state_file_ = std::make_unique<WindowStateFile>(host_.config().window_state_file);
  }

  // Pending save timers hold raw Window pointers, so they have to be removed before windows_ frees
  // those records.
  ~GtkShell() override {
    for (auto& [label, w] : windows_) {
      if (w->save_timer) g_source_remove(w->save_timer);
    }
  }

  bool create_window(const WindowSpec& spec) override {
    // Labels are the keys of windows_, so a second window with the same label is refused before
    // any widget is made.
    if (windows_.count(spec.label)) return false;
    // Under automation every window the program opens itself (compose and
    // message windows) is a browsing context the driver can list and switch to.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "is-controlled-by-automation",
                                              options_.automation ? TRUE : FALSE, nullptr));
    return attach(spec, view, true);
  }

  bool has_window(const std::string& label) const override { return windows_.count(label) > 0; }

  // Returns copies, in the map's sorted order, so the caller may open or close windows while
  // walking the list.
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [l, _] : windows_) out.push_back(l);
    return out;
  }

  void show(const std::string& label) override {
    if (auto* w = find(label)) gtk_widget_show(GTK_WIDGET(w->window));
  }
  void hide(const std::string& label) override {
    if (auto* w = find(label)) {
      // Saving has to come before hiding, because save_state ignores a window that is not visible.
      save_state(*w);
      gtk_widget_hide(GTK_WIDGET(w->window));
    }
  }
  void unminimize(const std::string& label) override {
    if (auto* w = find(label)) gtk_window_deiconify(w->window);
  }
  void focus(const std::string& label) override {
    if (auto* w = find(label)) {
      gtk_window_present(w->window);
      // Presenting raises the toplevel; the separate grab puts keyboard input into the page
      // itself.
      gtk_widget_grab_focus(GTK_WIDGET(w->view));
    }
  }
  void request_close(const std::string& label) override {
    // Takes the same route as a click on the close button: GTK emits delete-event, so on_delete
    // saves the state and the host can still refuse.
    if (auto* w = find(label)) gtk_window_close(w->window);
  }
  void set_title(const std::string& label, const std::string& title) override {
    if (auto* w = find(label)) gtk_window_set_title(w->window, title.c_str());
  }
  void set_memory_target(const std::string&, MemoryTarget) override {
    // WebKitGTK has no per-view memory target; the context's memory-pressure
    // settings act on their own when the system runs short.
  }

  void deliver_event(const std::string& label, const std::string& event,
                     const std::shared_ptr<const std::string>& payload) override {
    auto* w = find(label);
    if (!w) return;
    std::string js = "window.__orvaneHost&&window.__orvaneHost.deliver(" +
                     nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "," +
                     *payload + ")";
    webkit_web_view_evaluate_javascript(w->view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  bool open_with_system(const std::string& url) override {
    GError* err = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err);
    if (err) g_error_free(err);
    return ok;
  }

  void ask_save_path(const std::string& label, const std::string& proposed_name,
                     std::function<void(SaveChoice)> done) override {
    Window* w = find(label);
    if (!w) return done(SaveChoice{SaveChoice::Kind::Failed, {}});
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, w->window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    if (!dialog) return done(SaveChoice{SaveChoice::Kind::Failed, {}});
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), proposed_name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* pending = new PendingSave{this, label, std::move(done)};
    g_signal_connect_data(dialog, "response", G_CALLBACK(&GtkShell::on_save_response), pending,
                          [](gpointer p, GClosure*) { delete static_cast<PendingSave*>(p); }, GConnectFlags(0));
    g_object_set_data(G_OBJECT(dialog), "orvane-pending", pending);
    w->saves.push_back(dialog);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // The file manager's own interface selects the file; without one the folder
  // is opened with the default program for folders.
  bool reveal_file(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    GFile* parent = g_file_get_parent(file);
    char* parent_uri = parent ? g_file_get_uri(parent) : nullptr;
    bool ok = false;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      const char* uris[] = {uri, nullptr};
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, nullptr);
      if (r) {
        ok = true;
        g_variant_unref(r);
      }
      g_object_unref(bus);
    }
    if (!ok && parent_uri) ok = g_app_info_launch_default_for_uri(parent_uri, nullptr, nullptr);
    g_free(parent_uri);
    if (parent) g_object_unref(parent);
    g_free(uri);
    g_object_unref(file);
    return ok;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    // Delayed saves will not fire once the loop has stopped, so each window is saved now;
    // save_state also cancels its timer.
    for (auto& [label, w] : windows_) save_state(*w);
    if (loop_) g_main_loop_quit(loop_);
  }

  // May be called from any thread, since GLib locks the main context when a source is added. The
  // function is moved to the heap, run once on the main loop, then freed by the destroy notifier.
  void post_to_ui(std::function<void()> fn) override {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  int run(std::function<void()> on_started) override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    // A request to end from the system (the session manager at log-out, a
    // terminal) ends the program the way its own quit does.
    // The handlers are the process's own from here on: a thread that a
    // library started before main (and that blocks nothing) no longer lets
    // the signal end the process outright.
    std::vector<guint> signal_sources;
    sigset_t end_signals;
    sigemptyset(&end_signals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      signal_sources.push_back(g_unix_signal_add(sig, &GtkShell::on_end_signal, this));
      sigaddset(&end_signals, sig);
    }
    pthread_sigmask(SIG_UNBLOCK, &end_signals, nullptr);
    on_started();
    g_main_loop_run(loop_);
    for (guint id : signal_sources) g_source_remove(id);
    if (end_deadline_) g_source_remove(end_deadline_);
    end_deadline_ = 0;
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return exit_code_;
  }

 private:
  // Pages that hold work finish it and call quit_now within 120 s; a request
  // to end is not held longer than that, and a second one ends at once.
  static constexpr guint kEndDeadlineSeconds = 125;

  static gboolean on_end_signal(gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (self->end_deadline_) {
      self->end_now();
    } else if (!self->host_.request_quit()) {
      self->end_deadline_ = g_timeout_add_seconds(kEndDeadlineSeconds, [](gpointer d) -> gboolean {
        auto* shell = static_cast<GtkShell*>(d);
        shell->end_deadline_ = 0;
        shell->end_now();
        return G_SOURCE_REMOVE;
      }, self);
    }
    return G_SOURCE_CONTINUE;
  }

  void end_now() {
    host_.state().quitting.store(true);
    quit(0);
  }

  // Returns null for an unknown label, which turns the public window calls above into no-ops for a
  // window that has already closed. The pointer is valid until on_destroy erases the entry.
  Window* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  Window* find_by_view(WebKitWebView* view) {
    for (auto& [l, w] : windows_) {
      if (w->view == view) return w.get();
    }
    return nullptr;
  }

  bool attach(const WindowSpec& spec, WebKitWebView* view, bool load) {
    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->view = view;
    w->remember = spec.remember_state;
    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w->window, spec.title.c_str());
    gtk_window_set_default_size(w->window, spec.width, spec.height);
    GdkGeometry geo{};
    geo.min_width = spec.min_width;
    geo.min_height = spec.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &geo, GDK_HINT_MIN_SIZE);
    if (spec.centered) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
    if (spec.remember_state) restore_state(*w);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, host_.config().development);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(view));
    g_object_set_data(G_OBJECT(view), "orvane-shell", this);
    g_object_set_data(G_OBJECT(w->window), "orvane-shell", this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&GtkShell::on_script_dialog), this);
    g_signal_connect(view, "create", G_CALLBACK(&GtkShell::on_create), this);
    if (host_.config().development && g_getenv("ORVANE_TRACE")) {
      g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
      trace_marks(view);
    }
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), this);
    g_signal_connect(w->window, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkShell::on_configure), this);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(&GtkShell::on_configure), this);
    gtk_widget_show(GTK_WIDGET(view));
    if (load) {
      std::string uri = std::string(kOrigin) + "/" + spec.page;
      webkit_web_view_load_uri(view, uri.c_str());
    }
    Window* raw = w.get();
    windows_[spec.label] = std::move(w);
    if (spec.visible) {
      gtk_widget_show(GTK_WIDGET(raw->window));
      gtk_window_present(raw->window);
    }
    return true;
  }

  // --- window state -------------------------------------------------------
  void restore_state(Window& w) {
    auto g = state_file_->load(w.label);
    // Nothing stored for this label, so the size and position from the spec stand.
    if (!g) return;
    gtk_window_set_default_size(w.window, g->width, g->height);
    // Clears any centring request, which would otherwise compete with the explicit move.
    gtk_window_set_position(w.window, GTK_WIN_POS_NONE);
    gtk_window_move(w.window, g->x, g->y);
    gtk_window_set_decorated(w.window, g->decorated);
    if (g->maximized) gtk_window_maximize(w.window);
    if (g->fullscreen) gtk_window_fullscreen(w.window);
  }

  // Writes the window's current geometry under its label, and cancels a pending delayed save
  // because this one replaces it. A window without a GDK window, or a hidden one, is skipped, so
  // its stored entry stays as it was.
  void save_state(Window& w) {
    if (!w.remember) return;
    if (w.save_timer) {
      g_source_remove(w.save_timer);
      w.save_timer = 0;
    }
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gw || !gtk_widget_get_visible(GTK_WIDGET(w.window))) return;
    // Starts from the stored entry so that fields not refreshed below survive. A window last saved
    // at 800 × 600 and now maximized keeps 800 × 600 as its normal size and only gains the
    // maximized flag.
    WindowGeometry g = state_file_->load(w.label).value_or(WindowGeometry{});
    GdkWindowState st = gdk_window_get_state(gw);
    g.maximized = (st & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    g.fullscreen = (st & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (!g.maximized && !g.fullscreen) {
      int x = 0, y = 0, width = 0, height = 0;
      gtk_window_get_position(w.window, &x, &y);
      gtk_window_get_size(w.window, &width, &height);
      // The stored position moves to prev_x and prev_y before it is overwritten: with x stored as
      // 100 and the window now at 140, prev_x becomes 100 and x becomes 140.
      g.prev_x = g.x;
      g.prev_y = g.y;
      g.x = x;
      g.y = y;
      g.width = width;
      g.height = height;
    }
    g.decorated = gtk_window_get_decorated(w.window);
    g.visible = gtk_widget_get_visible(GTK_WIDGET(w.window));
    state_file_->save(w.label, g);
  }

  // Restarts a 500 ms timer on each event, so a drag writes the file once it settles: events at 0,
  // 100 and 200 ms lead to one save at about 700 ms. Returning FALSE lets GTK go on handling the
  // event.
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    for (auto& [l, w] : self->windows_) {
      if (GTK_WIDGET(w->window) != widget || !w->remember) continue;
      if (w->save_timer) g_source_remove(w->save_timer);
      Window* raw = w.get();
      w->save_timer = g_timeout_add(
          500,
          [](gpointer p) -> gboolean {
            auto* win = static_cast<Window*>(p);
            auto* shell = static_cast<GtkShell*>(g_object_get_data(G_OBJECT(win->window), "orvane-shell"));
            // Cleared first, because save_state would otherwise try to remove the very source that
            // is running now.
            win->save_timer = 0;
            shell->save_state(*win);
            return G_SOURCE_REMOVE;
          },
          raw);
    }
    return FALSE;
  }

  // --- window events ----------------------------------------------------
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    for (auto& [l, w] : self->windows_) {
      if (GTK_WIDGET(w->window) == widget) {
        // A copy, since the host may change windows_ during the call. The state is saved before
        // the host is asked, while the window is still visible.
        std::string label = l;
        self->save_state(*w);
        bool allow = self->host_.on_window_event(label, WindowEvent::CloseRequested);
        // TRUE stops GTK from closing the window; FALSE lets its default handler destroy it, which
        // leads to on_destroy.
        return allow ? FALSE : TRUE;
      }
    }
    return FALSE;
  }

  static void on_destroy(GtkWidget* widget, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    for (auto it = self->windows_.begin(); it != self->windows_.end(); ++it) {
      if (GTK_WIDGET(it->second->window) == widget) {
        std::string label = it->first;
        if (it->second->save_timer) g_source_remove(it->second->save_timer);
        cancel_saves(*it->second);
        self->windows_.erase(it);
        self->host_.on_window_event(label, WindowEvent::Destroyed);
        break;
      }
    }
    // The program ends when its last window has closed.
    if (self->windows_.empty() && self->loop_ && !self->options_.automation) self->quit(0);
  }

  // --- navigation guard and dialogs ---------------------------------------
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    // Other decisions, such as those on responses, are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    bool allowed = uri && nav_allowed(uri, self->origins_);
    // A request for a new window is ignored even when its address is allowed; other navigations go
    // ahead only if nav_allowed accepts the address. A missing address counts as not allowed.
    if (!allowed || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // Development trace for start-up measurements: milliseconds since the
  // process started when a page has finished loading.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent ev, gpointer self_ptr) {
    if (ev != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<GtkShell*>(self_ptr);
    Window* w = self->find_by_view(view);
    std::fprintf(stderr, "trace %lld page-loaded %s\n", static_cast<long long>(g_get_monotonic_time() / 1000),
                 w ? w->label.c_str() : "?");
    std::fflush(stderr);
  }

  // The page's performance marks ("orvane-screen", "orvane-first-row", …) in
  // the same trace, with the wall-clock time the page took them at.
  void trace_marks(WebKitWebView* view) {
    static const char* kObserver =
        "new PerformanceObserver((l) => { for (const e of l.getEntries())"
        " window.webkit.messageHandlers.orvaneTrace.postMessage(e.name + ' ' + (performance.timeOrigin + e.startTime)); })"
        ".observe({ type: 'mark', buffered: true });";
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::orvaneTrace", G_CALLBACK(&GtkShell::on_trace_mark), this);
    webkit_user_content_manager_register_script_message_handler(content, "orvaneTrace");
    WebKitUserScript* script = webkit_user_script_new(kObserver, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  static void on_trace_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = jsc_value_to_string(value);
    // "trace MONOTONIC-MS mark NAME EPOCH-MS"
    std::fprintf(stderr, "trace %lld mark %s\n", static_cast<long long>(g_get_monotonic_time() / 1000), text);
    std::fflush(stderr);
    g_free(text);
  }

  // Returning no view tells WebKit that the page gets no new window, so windows come only from
  // create_window or the automation driver.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingSave*>(data);
    SaveChoice choice{SaveChoice::Kind::Cancelled, {}};
    if (response == GTK_RESPONSE_ACCEPT) {
      choice.kind = SaveChoice::Kind::Chosen;
      if (GFile* f = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
        if (char* p = g_file_get_path(f)) {
          choice.path = p;
          g_free(p);
        }
        g_object_unref(f);
      }
    }
    if (Window* w = pending->shell->find(pending->label)) std::erase(w->saves, GTK_FILE_CHOOSER_NATIVE(dialog));
    auto done = std::move(pending->done);
    pending->done = nullptr;
    g_object_unref(dialog);  // drops the handler and `pending` with it
    if (done) done(std::move(choice));
  }

  // A window that goes while its save dialog is open ends the dialog as cancelled.
  static void cancel_saves(Window& w) {
    for (GtkFileChooserNative* dialog : std::vector<GtkFileChooserNative*>(w.saves)) {
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
      on_save_response(GTK_NATIVE_DIALOG(dialog), GTK_RESPONSE_CANCEL,
                       g_object_get_data(G_OBJECT(dialog), "orvane-pending"));
    }
  }

  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    auto kind = webkit_script_dialog_get_dialog_type(dialog);
    // Prompts and leave-page questions return FALSE and fall back to WebKit's own dialogs.
    if (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    Window* w = self->find_by_view(view);
    GtkWidget* box = gtk_message_dialog_new(w ? w->window : nullptr, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                            kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL,
                                            "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), "Orvane");
    // Runs a nested main loop until the user answers, so timers and posted work still run
    // meanwhile. Closing the box gives a response other than OK, which a confirm reports as false.
    int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, answer == GTK_RESPONSE_OK);
    return TRUE;
  }

  // --- the program's own scheme: pages and the bridge ----------------------
  static void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
                     const std::vector<std::pair<std::string, std::string>>& headers) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(h, "Content-Type", content_type.c_str());
    // Replacing instead of appending means that a repeated name keeps only its last value.
    for (const auto& [k, v] : headers) soup_message_headers_replace(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
    webkit_uri_scheme_response_set_content_type(resp, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void finish_json(WebKitURISchemeRequest* request, const Reply& reply) {
    finish(request, reply.status, "application/json",
           reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {{"Cache-Control", "no-store"}});
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto parsed = parse_url(uri ? uri : "");
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    Window* w = view ? self->find_by_view(view) : nullptr;
    if (!parsed || parsed->host != kSchemeHost || !w) {
      finish(request, 403, "text/plain; charset=utf-8", "forbidden", {});
      return;
    }
    std::string path = parsed->rest;
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string m = method ? method : "GET";

    if (path.rfind("/ipc/", 0) == 0) {
      SoupMessageHeaders* hdrs = webkit_uri_scheme_request_get_http_headers(request);
      const char* origin = hdrs ? soup_message_headers_get_one(hdrs, "Origin") : nullptr;
      if (m != "POST" || (origin && std::string(origin) != kOrigin)) {
        finish_json(request, Reply{403, {{"error", "forbidden"}}});
        return;
      }
      const char* type = hdrs ? soup_message_headers_get_one(hdrs, "Content-Type") : nullptr;
      std::string name = path.substr(5);
      BridgeBody body{type ? type : "", {}, false};
      // Kept only up to the command's limit; past it the body is not read on.
      const std::size_t limit = is_json_content_type(body.content_type) ? self->host_.bridge_body_limit(name) : 0;
      if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
        char buf[16384];
        gssize n;
        while ((n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr)) > 0) {
          if (body.text.size() + static_cast<size_t>(n) > limit) {
            body.too_large = true;
            body.text = std::string();
            break;
          }
          body.text.append(buf, static_cast<size_t>(n));
        }
        g_object_unref(in);
      }
      g_object_ref(request);
      self->host_.bridge_call(w->label, name, std::move(body), [self, request](Reply reply) {
        auto* job = new BridgeReply{request, std::move(reply)};
        // Always finish on the UI thread, also for async commands.
        self->post_to_ui([job] {
          finish_json(job->request, job->reply);
          g_object_unref(job->request);
          delete job;
        });
      });
      return;
    }

    if (m != "GET") {
      finish(request, 405, "text/plain; charset=utf-8", "method not allowed", {});
      return;
    }
    PageRequest pr{w->label, path, "gtk", {std::string(kOrigin) + "/ipc/"}};
    PageResponse resp = self->host_.serve_page(pr);
    finish(request, resp.status, resp.content_type, std::move(resp.body), resp.headers);
  }

  // --- automation (WebKitWebDriver) ---------------------------------------
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "orvane");
    webkit_application_info_set_version(info, 1, 0, 50);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver obtains its views through this signal; self_ptr is passed on so that the handler
    // can reach the shell.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create), self_ptr);
  }

  // Makes the view a driver session asked for, in the shell's shared context, and wraps it in a
  // window modelled on the main one. It takes the main window's label if that is free, and no page
  // is loaded here.
  static WebKitWebView* on_automation_create(WebKitAutomationSession*, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_, "is-controlled-by-automation", TRUE, nullptr));
    const auto& mw = self->host_.config().main_window;
    WindowSpec spec{mw.label, mw.page, mw.title, mw.width, mw.height, mw.min_width, mw.min_height, true, true, false};
    if (self->windows_.count(spec.label)) spec.label = "automation-" + std::to_string(self->windows_.size());
    self->attach(spec, view, false);
    return view;
  }

  Host& host_;
  GtkShellOptions options_;
  NavOrigins origins_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::unique_ptr<WindowStateFile> state_file_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  guint end_deadline_ = 0;  // a request to end waits for the pages until then
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(Host& host, const GtkShellOptions& options) {
  // Unlike gtk_init, this reports failure instead of ending the process. It has to succeed before
  // the GtkShell constructor creates any WebKit objects.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  g_set_prgname(host.config().identity.identifier.c_str());
  g_set_application_name(host.config().identity.product_name.c_str());
  return std::make_unique<GtkShell>(host, options);
}

}  // namespace orvane
