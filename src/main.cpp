// orvane: the desktop host. Builds the HTTP clients and the shared state,
// registers the commands, builds the configuration, creates the main window
// and runs the window shell's event loop.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "lib/assets.h"
#include "lib/builtin_commands.h"
#include "lib/config.h"
#include "lib/file_commands.h"
#include "lib/credential_store.h"
#include "lib/host.h"
#include "lib/http_client.h"
#include "lib/service_commands.h"
#include "lib/startup.h"
#include "platform/desktop.h"
#include "platform/internet_mark.h"
#include "platform/platform_commands.h"
#include "platform/single_instance.h"
#include "shell/backends.h"

namespace {

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "orvane: %s\n", text);
  std::fflush(stderr);
  std::_Exit(1);
}

struct ConfigJob {
  std::optional<orvane::AppConfig> config;
  std::string error;
};

void* build_config_thread(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  job->config = orvane::build_config(&orvane::real_env, &job->error);
  return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack.
std::optional<orvane::AppConfig> build_config_on_big_stack(std::string* error) {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u * 1024 * 1024) != 0 ||
      pthread_create(&thread, &attr, &build_config_thread, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  *error = job.error;
  return job.config;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane;
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef ORVANE_DEVELOPMENT
  constexpr bool kDevelopment = true;
#else
  constexpr bool kDevelopment = false;
#endif
  StartArgs start = parse_start_args(args, kDevelopment);
  if (!start.error.empty()) {
    std::fprintf(stderr, "orvane: %s\n", start.error.c_str());
    return 2;
  }
#ifdef __GLIBC__
  // glibc gives every thread that allocates an arena of its own (up to eight
  // per core), and each keeps pages it freed: the desktop host's few threads
  // mostly wait, so two arenas carry them. The web shell serves each
  // connection on a thread of its own (a hundred under load), where two
  // arenas made allocation the bottleneck; it keeps the default.
  if (start.shell == "gtk") mallopt(M_ARENA_MAX, 2);
#endif
  // Termination signals are taken by one thread of our own (below), or by the
  // GTK shell's loop, so that the program ends through its event loop and
  // saves its window state. Threads started from now on leave them alone.
  sigset_t term_signals;
  sigemptyset(&term_signals);
  sigaddset(&term_signals, SIGTERM);
  sigaddset(&term_signals, SIGINT);
  sigaddset(&term_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &term_signals, nullptr);
  if (sodium_init() < 0) fatal("http istemcisi");

  std::string extra_ca;
#ifdef ORVANE_DEVELOPMENT
  if (auto ca = real_env("ORVANE_CA_FILE")) extra_ca = *ca;
#endif
  // 1–2. The two HTTP clients.
  std::shared_ptr<HttpClient> api_client, live_client;
  try {
    api_client = std::make_shared<HttpClient>(HttpClientSettings{"Orvane-Desktop/1.0.50", std::chrono::seconds(15), {}, extra_ca});
    live_client = std::make_shared<HttpClient>(
        HttpClientSettings{"Orvane-Desktop/1.0.50", std::chrono::seconds(15), std::chrono::seconds(70), extra_ca});
  } catch (const std::exception&) {
    fatal("http istemcisi");
  }

  // 3. The facilities (single instance, navigation guard, notifications,
  // native dialogs, opening with the system, window-state memory, updater) are
  // installed by the window shell when it is built in step 10.
  auto host = std::make_unique<Host>(AppConfig{}, embedded_assets());
  // 4–5. PendingUpdate (empty) lives in the host; starting with the session is
  // a shell operation that registers the argument --hidden.
  // 6. The device session from the credential store; any failure means none.
  host->set_credentials(make_credential_store());
  std::optional<std::string> session;
  if (host->credentials()) session = read_stored_session(*host->credentials());
  // 7. AppState and Launches.
  host->state().api_client = api_client;
  host->state().live_client = live_client;
  if (session && !session->empty()) host->state().session.set(*session);
  // 8. Commands.
  register_window_commands(*host);
  register_shell_operations(*host);
  register_autostart_operations(*host);
  register_install_commands(*host);
  register_service_commands(*host);
  register_file_commands(*host, &write_internet_mark);
  // Notifications, tray and launcher count; under the GTK shell they share its loop.
  auto desktop = make_desktop(DesktopOptions{"Orvane", "com.orvane.desktop", start.shell == "gtk"});
  register_desktop_commands(*host, *desktop);
  register_notification_operations(*host, *desktop);

  // 9. The configuration, on a thread of its own.
  std::string config_error;
  auto config = build_config_on_big_stack(&config_error);
  if (!config) {
    std::fprintf(stderr, "orvane: configuration: %s\n", config_error.c_str());
    return 101;
  }
  host->config() = std::move(*config);

  // One program per user: a later start hands its words and working directory
  // to the running one and ends here.
  std::error_code cwd_error;
  const std::string cwd = std::filesystem::current_path(cwd_error).string();
  bool default_dir = true;
#ifdef ORVANE_DEVELOPMENT
  if (auto d = real_env("ORVANE_CONFIG_DIR"); d && !d->empty()) default_dir = false;
#endif
  InstanceClaim instance =
      start.shell == "web"
          ? claim_instance_socket(instance_socket_path(host->config().config_dir), args, cwd)
          : claim_instance_dbus(instance_app_id(host->config().identity.identifier, host->config().config_dir, default_dir),
                                argc, argv);
  if (!instance.primary) {
    std::fflush(stdout);
    std::_Exit(instance.exit_code);
  }

  // 10. The application and its main window, created hidden.
  std::unique_ptr<Shell> shell;
#ifdef ORVANE_DEVELOPMENT
  if (start.shell == "web") shell = make_web_shell(*host, start.listen.empty() ? "127.0.0.1:0" : start.listen);
#endif
  if (!shell && start.shell == "gtk") shell = make_gtk_shell(*host, GtkShellOptions{start.automation});
  if (!shell) fatal("Orvane başlatılamadı");
  host->set_shell(shell.get());

  const auto& mw = host->config().main_window;
  WindowSpec main_spec;
  main_spec.label = mw.label;
  main_spec.page = mw.page;
  main_spec.title = mw.title;
  main_spec.width = mw.width;
  main_spec.height = mw.height;
  main_spec.min_width = mw.min_width;
  main_spec.min_height = mw.min_height;
  main_spec.centered = mw.centered;
  main_spec.visible = false;
  main_spec.remember_state = true;
  if (!start.automation && !shell->create_window(main_spec)) fatal("Orvane başlatılamadı");
  instance.primary->serve([h = host.get()](SecondStart s) {
    if (Shell* sh = h->shell()) sh->post_to_ui([h, s = std::move(s)] { h->second_start(s.args, s.cwd); });
  });

  // The GTK shell takes them on its own loop instead, where they pass the quit gate.
  if (start.shell != "gtk") {
    std::thread([&term_signals, h = host.get()] {
      int sig = 0;
      sigwait(&term_signals, &sig);
      h->state().quitting.store(true);
      if (Shell* sh = h->shell()) sh->post_to_ui([h] { if (h->shell()) h->shell()->quit(0); });
    }).detach();
  }

  // 11. The start-up hook, then the event loop.
  int code = shell->run([&] { host->startup_hook(args, cwd); });
  host->set_shell(nullptr);
  shell.reset();
  std::fflush(stdout);
  // Worker threads may still be inside a network wait; nothing of the state
  // is written at the end, so the process ends here.
  std::_Exit(code);
}
