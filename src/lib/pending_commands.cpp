#include "lib/builtin_commands.h"
#include "lib/host.h"

namespace orvane {

// The commands whose areas are not built into the program yet. Every other
// command's schema lives with its handler, in its area's registration.
void register_pending_commands(Host& host) {
  struct Row {
    const char* name;
    std::vector<ArgSpec> args;
    Thread thread;
  };
  const Row rows[] = {
      {"update_install", {}, Thread::Async},
      {"mail_default_status", {}, Thread::UI},
      {"open_mail_defaults", {}, Thread::UI},
      {"open_startup_settings", {}, Thread::UI},
  };
  for (const auto& r : rows) {
    host.commands().add(CommandSpec{r.name, r.args, r.thread,
                                    [](const Caller&, const Args&) { return Outcome::reject(kNotReady); }, {}});
  }
}

}  // namespace orvane
