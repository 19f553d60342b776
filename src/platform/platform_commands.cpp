#include "platform/platform_commands.h"

#include <cstdio>
#include <cstdlib>

#include "lib/host.h"
#include "lib/minisign.h"
#include "lib/updater.h"
#include "platform/autostart.h"
#include "platform/desktop.h"
#include "platform/desktop_entry.h"
#include "platform/desktop_rules.h"
#include "platform/install_kind.h"
#include "platform/mail_default.h"
#include "platform/restart.h"

namespace orvane {

void register_install_commands(Host& host) {
  auto& t = host.commands();
  t.add({"update_kind", {}, Thread::UI, [](const Caller&, const Args&) { return Outcome::result(install_kind()); }, {}});
  t.add({"is_packaged", {}, Thread::UI, [](const Caller&, const Args&) { return Outcome::result(is_packaged()); }, {}});
  // Only a self-updating install looks for updates; the others answer "none"
  // without contacting anything. So does a build without an update key,
  // which could not verify what it found.
  Host* h = &host;
  t.add({"update_check", {}, Thread::Async, [h](const Caller&, const Args&) {
           if (install_kind() != "installer" || !parse_minisign_key_setting(h->config().updater.public_key))
             return Outcome::result(nullptr);
           const auto& identity = h->config().identity;
           ManifestRead r = check_for_update(
               curl_stream_transport(h->state().api_client),
               update_endpoint_url(h->config().updater.endpoint, kUpdateTarget, kUpdateArch, identity.version),
               std::string(kUpdateTarget) + "-" + kUpdateArch, identity.version);
           if (!r.ok) return Outcome::reject(kUpdateCheckFailed);
           if (!r.offer) {
             h->pending_update().update.set(std::nullopt);
             return Outcome::result(nullptr);
           }
           h->pending_update().update.set(
               Json{{"version", r.offer->version}, {"url", r.offer->url}, {"signature", r.offer->signature}});
           return Outcome::result(Json{{"version", r.offer->version}});
         }, {}});
  // Downloads and verifies the package, puts it in place of the AppImage and
  // starts it once this program has ended.
  t.add({"update_install", {}, Thread::Async, [h](const Caller&, const Args&) {
           auto pending = h->pending_update().update.with([](std::optional<Json>& u) {
             auto taken = std::move(u);
             u.reset();
             return taken;
           });
           if (!pending) return Outcome::reject(kUpdateNotChecked);
           auto key = parse_minisign_key_setting(h->config().updater.public_key);
           std::string installed = appimage_path();
           if (!key || installed.empty()) return Outcome::reject(kUpdateInstallFailed);
           UpdateOffer offer;
           offer.version = pending->value("version", "");
           offer.url = pending->value("url", "");
           offer.signature = pending->value("signature", "");
           std::string why;
           bool ok = install_update(
               curl_stream_transport(h->state().api_client), offer, *key, installed,
               [h](std::uint64_t done, std::optional<std::uint64_t> total) {
                 h->emit_all("update-progress", Json::array({done, total ? Json(*total) : Json(nullptr)}));
               },
               &why);
           if (!ok) {
             std::fprintf(stderr, "orvane: update %s not installed: %s\n", offer.version.c_str(), why.c_str());
             return Outcome::reject(kUpdateInstallFailed);
           }
           if (!start_after_exit(installed, restart_options(own_words()))) return Outcome::reject(kUpdateInstallFailed);
           // The answer reaches the page first; then the program ends and the new one starts.
           if (Shell* shell = h->shell()) {
             shell->post_to_ui([h] {
               h->state().quitting.store(true);
               if (h->shell()) h->shell()->quit(0);
             });
           }
           return Outcome::result(nullptr);
         }, {}});

  // The default mail program: read, and the place to change it opened on request.
  const std::string desktop_id = "com.orvane.desktop.desktop";
  t.add({"mail_default_status", {}, Thread::UI, [desktop_id](const Caller&, const Args&) {
           auto s = mail_default_status(desktop_id, install_kind());
           return Outcome::result(s ? Json(*s) : Json(nullptr));
         }, {}});
  t.add({"open_mail_defaults", {}, Thread::UI, [desktop_id](const Caller&, const Args&) {
           // No package gave an AppImage copy its desktop entry: it is written
           // now, so that the desktop can offer (and start) this program for
           // mailto links. Only now: the user asked to make it the default.
           if (std::string appimage = appimage_path(); !appimage.empty()) {
             const char* appdir = std::getenv("APPDIR");
             write_appimage_entry(desktop_id, appimage, appdir ? appdir : "");
           }
           if (!open_mail_defaults(desktop_id)) return Outcome::reject("Ayarlar açılamadı");
           return Outcome::result(nullptr);
         }, {}});
  t.add({"open_startup_settings", {}, Thread::UI, [](const Caller&, const Args&) {
           if (install_kind() != "store") return Outcome::reject("Yalnız mağaza sürümünde");
           if (!open_startup_settings()) return Outcome::reject("Ayarlar açılamadı");
           return Outcome::result(nullptr);
         }, {}});
}

void register_autostart_operations(Host& host) {
  auto& t = host.commands();
  auto allowed = [](const std::string& label) { return shell_group_allowed(ShellGroup::Autostart, label); };
  const std::string id = "com.orvane.desktop";
  t.add({"shell.autostart.enable", {}, Thread::UI, [id](const Caller&, const Args&) {
           if (!Autostart::for_current_user(id).enable()) return Outcome::reject("Ayar kaydedilemedi");
           return Outcome::result(nullptr);
         }, allowed});
  t.add({"shell.autostart.disable", {}, Thread::UI, [id](const Caller&, const Args&) {
           if (!Autostart::for_current_user(id).disable()) return Outcome::reject("Ayar kaydedilemedi");
           return Outcome::result(nullptr);
         }, allowed});
  t.add({"shell.autostart.is_enabled", {}, Thread::UI, [id](const Caller&, const Args&) {
           return Outcome::result(Autostart::for_current_user(id).is_enabled());
         }, allowed});
}

void register_desktop_commands(Host& host, Desktop& desktop) {
  using T = ArgType;
  auto& t = host.commands();
  Host* h = &host;
  Desktop* d = &desktop;

  // Desktop callbacks arrive on the integrations' own loop; the host acts on its UI thread.
  auto on_ui = [h](std::function<void()> fn) {
    if (Shell* shell = h->shell()) shell->post_to_ui(std::move(fn));
  };

  d->set_click_handler([h, on_ui](const std::optional<NoteTarget>& target) {
    Json payload = open_payload(target);
    on_ui([h, payload] {
      h->bring_main_forward();
      h->emit_all("notification-open", payload);
    });
  });

  t.add({"notify_mail", {{"title", T::Text}, {"body", T::Text}, {"sound", T::Text, true}, {"target", T::Object, true}},
         Thread::UI, [d](const Caller&, const Args& a) {
           TargetRead target = read_note_target(a.raw("target"));
           if (!target.arg_error.empty()) return Outcome::reject(target.arg_error);
           Notification n = build_notification(a.text("title"), a.text("body"), a.opt_text("sound"), target.target);
           if (!d->notify(n)) return Outcome::reject("Bildirim gösterilemedi");
           return Outcome::result(nullptr);
         }, {}});

  // `overlay` is read here rather than by the bridge: an image of the wrong
  // size only removes the badge, it is not an error.
  t.add({"set_unread", {{"count", T::U32}, {"badge", T::Bool}, {"overlay", T::Any}}, Thread::UI,
         [h, d](const Caller&, const Args& a) {
           auto count = static_cast<std::uint32_t>(a.u64("count"));
           if (Shell* shell = h->shell(); shell && shell->has_window("main")) {
             shell->set_title("main", unread_title(count));
             d->set_launcher_count(count, badge_visible(count, a.boolean("badge"), a.raw("overlay")));
           }
           d->set_tooltip(unread_tooltip(count));
           return Outcome::result(nullptr);
         }, {}});

  TrayHandlers handlers;
  handlers.activate = [h, on_ui] { on_ui([h] { h->bring_main_forward(); }); };
  handlers.open = handlers.activate;
  handlers.compose = [h, on_ui] {
    on_ui([h] {
      h->bring_main_forward();
      h->emit_all("tray-compose", nullptr);
    });
  };
  handlers.quit = [h, on_ui] {
    on_ui([h] { h->request_quit(); });
  };
  host.create_tray = [d, handlers] { d->create_tray(handlers); };
}

}  // namespace orvane
