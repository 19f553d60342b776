#include "platform/notifier.h"

#include <libnotify/notify.h>

#include <deque>
#include <mutex>

namespace orvane {

namespace {
// Notifications are kept until the service reports them closed, so that a
// click still reaches us and the shown ones can be listed and closed; a
// service that never reports it cannot make the list grow without end.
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
  struct Kept {
    NotifyNotification* note;
    ShownNote shown;
  };
  std::deque<Kept> kept;  // loop thread only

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
      if (it->note == n) {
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

  // Lets go of a kept notification without waiting for the service.
  void forget(NotifyNotification* note) {
    g_signal_handlers_disconnect_by_data(note, this);
    g_object_unref(note);
  }

  std::optional<std::uint32_t> show_here(const Notification& n) {
    if (!notify_is_initted() && !notify_init(app_name.c_str())) return std::nullopt;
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
      return std::nullopt;
    }
    gint id = 0;
    g_object_get(note, "id", &id, nullptr);
    kept.push_back(Kept{note, ShownNote{static_cast<std::uint32_t>(id), n.title, n.body()}});
    if (kept.size() > kKeptNotifications) {
      NotifyNotification* old = kept.front().note;
      kept.pop_front();
      forget(old);
    }
    return static_cast<std::uint32_t>(id);
  }

  void close_here(std::uint32_t id) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->shown.id != id) continue;
      NotifyNotification* note = it->note;
      kept.erase(it);
      GError* error = nullptr;
      if (!notify_notification_close(note, &error) && error) g_error_free(error);
      forget(note);
      return;
    }
  }
};

Notifier::Notifier(GlibLoop& loop, std::string app_name, std::string app_id)
    : impl_(std::make_unique<Impl>(loop, std::move(app_name), std::move(app_id))) {}

Notifier::~Notifier() {
  Impl* impl = impl_.get();
  impl->loop.invoke([impl] {
    for (auto& k : impl->kept) impl->forget(k.note);
    impl->kept.clear();
  });
}

void Notifier::set_click_handler(ClickFn fn) {
  std::lock_guard lock(impl_->click_mu);
  impl_->on_click = std::move(fn);
}

std::optional<std::uint32_t> Notifier::show(const Notification& n) {
  std::optional<std::uint32_t> id;
  Impl* impl = impl_.get();
  impl->loop.invoke([&] { id = impl->show_here(n); });
  return id;
}

std::vector<ShownNote> Notifier::active() {
  std::vector<ShownNote> out;
  Impl* impl = impl_.get();
  impl->loop.invoke([&] {
    for (const auto& k : impl->kept) out.push_back(k.shown);
  });
  return out;
}

void Notifier::close(std::uint32_t id) {
  Impl* impl = impl_.get();
  impl->loop.invoke([&] { impl->close_here(id); });
}

}  // namespace orvane
