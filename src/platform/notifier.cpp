#include "platform/notifier.h"

#include <libnotify/notify.h>

#include <deque>
#include <mutex>

namespace orvane {

namespace {
// Notifications are kept until the service reports them closed, so that a
// click still reaches us; a service that never reports it cannot make the
// list grow without end.
constexpr std::size_t kKeptNotifications = 64;
}  // namespace

std::string escape_body_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Notifier::Impl {
  GlibLoop& loop;
  std::string app_name;
  std::string app_id;
  std::mutex click_mu;
  ClickFn on_click;
  std::deque<NotifyNotification*> kept;  // loop thread only

  Impl(GlibLoop& l, std::string name, std::string id) : loop(l), app_name(std::move(name)), app_id(std::move(id)) {}

  struct Click {
    Impl* impl;
    std::optional<NoteTarget> target;
  };

  static void on_default_action(NotifyNotification*, char*, gpointer data) {
    auto* click = static_cast<Click*>(data);
    ClickFn fn;
    {
      std::lock_guard lock(click->impl->click_mu);
      fn = click->impl->on_click;
    }
    if (fn) fn(click->target);
  }

  static void on_closed(NotifyNotification* n, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    for (auto it = impl->kept.begin(); it != impl->kept.end(); ++it) {
      if (*it == n) {
        impl->kept.erase(it);
        // Not inside the object's own signal emission.
        impl->loop.post([n] { g_object_unref(n); });
        return;
      }
    }
  }

  static bool server_has(const char* capability) {
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* c = caps; c; c = c->next) {
      if (g_strcmp0(static_cast<const char*>(c->data), capability) == 0) found = true;
    }
    g_list_free_full(caps, g_free);
    return found;
  }

  bool show_here(const Notification& n) {
    if (!notify_is_initted() && !notify_init(app_name.c_str())) return false;
    // Servers that read markup in the body would take "<" and "&" of a
    // subject as markup; the title is always plain text.
    std::string body = n.body();
    if (server_has("body-markup")) body = escape_body_markup(body);
    NotifyNotification* note = notify_notification_new(n.title.c_str(), body.c_str(), app_id.c_str());
    notify_notification_set_hint(note, "desktop-entry", g_variant_new_string(app_id.c_str()));
    if (n.sound.silent) {
      notify_notification_set_hint(note, "suppress-sound", g_variant_new_boolean(TRUE));
    } else if (!n.sound.name.empty()) {
      notify_notification_set_hint(note, "sound-name", g_variant_new_string(n.sound.name.c_str()));
    }
    notify_notification_add_action(note, "default", "Aç", &Impl::on_default_action, new Click{this, n.target},
                                   [](gpointer data) { delete static_cast<Click*>(data); });
    g_signal_connect(note, "closed", G_CALLBACK(&Impl::on_closed), this);
    GError* error = nullptr;
    if (!notify_notification_show(note, &error)) {
      if (error) g_error_free(error);
      g_object_unref(note);
      return false;
    }
    kept.push_back(note);
    if (kept.size() > kKeptNotifications) {
      NotifyNotification* old = kept.front();
      kept.pop_front();
      g_signal_handlers_disconnect_by_data(old, this);
      g_object_unref(old);
    }
    return true;
  }
};

Notifier::Notifier(GlibLoop& loop, std::string app_name, std::string app_id)
    : impl_(std::make_unique<Impl>(loop, std::move(app_name), std::move(app_id))) {}

Notifier::~Notifier() {
  Impl* impl = impl_.get();
  impl->loop.invoke([impl] {
    for (auto* n : impl->kept) {
      g_signal_handlers_disconnect_by_data(n, impl);
      g_object_unref(n);
    }
    impl->kept.clear();
  });
}

void Notifier::set_click_handler(ClickFn fn) {
  std::lock_guard lock(impl_->click_mu);
  impl_->on_click = std::move(fn);
}

bool Notifier::show(const Notification& n) {
  bool ok = false;
  Impl* impl = impl_.get();
  impl->loop.invoke([&] { ok = impl->show_here(n); });
  return ok;
}

}  // namespace orvane
