/*
 * Registers a table of host commands that all reject with kNotReady. Each row gives a name, the
 * argument specs and the thread, and the loop turns it into a CommandSpec with the shared
 * rejecting handler.
 */
#include "lib/builtin_commands.h"
#include "lib/host.h"

namespace orvane {

void register_pending_commands(Host& host) {
  using T = ArgType;
  // Holds the parts that differ between commands; the loop supplies the handler, which is the same
  // for all.
  struct Row {
    const char* name;
    std::vector<ArgSpec> args;
    Thread thread;
  };
  // The flags after an argument's type are positional: "timeoutMs" sets the first, while "sound"
  // passes false for it and sets the second. Leaving out the false would set the wrong flag.
  const Row rows[] = {
      {"api", {{"method", T::Text}, {"path", T::Text}, {"body", T::Any}, {"timeoutMs", T::U64, true}, {"lang", T::Text, true}}, Thread::Async},
      {"has_session", {}, Thread::UI},
      {"forget_session", {}, Thread::UI},
      {"trust_forget", {{"email", T::Text, true}}, Thread::UI},
      {"live_start", {}, Thread::UI},
      {"live_stop", {}, Thread::UI},
      {"take_launch_requests", {}, Thread::UI},
      {"set_unread", {{"count", T::U32}, {"badge", T::Bool}, {"overlay", T::Bytes4096, false, true}}, Thread::UI},
      {"notify_mail", {{"title", T::Text}, {"body", T::Text}, {"sound", T::Text, false, true}, {"target", T::Object, false, true}}, Thread::UI},
      {"save_bytes", {{"filename", T::Text}, {"base64", T::Text}}, Thread::Async},
      {"save_text", {{"filename", T::Text}, {"content", T::Text}}, Thread::Async},
      {"save_attachment", {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"index", T::U32}, {"filename", T::Text}}, Thread::Async},
      {"save_mail_file", {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"kind", T::Text}, {"filename", T::Text}}, Thread::Async},
      {"preview_attachment", {{"account", T::Text}, {"folder", T::Text}, {"uid", T::U32}, {"index", T::U32}}, Thread::Async},
      {"reveal_file", {{"path", T::Text}}, Thread::UI},
      {"open_ics", {{"content", T::Text}}, Thread::UI},
      {"open_external", {{"url", T::Text}}, Thread::UI},
      {"update_kind", {}, Thread::UI},
      {"is_packaged", {}, Thread::UI},
      {"update_check", {}, Thread::Async},
      {"update_install", {}, Thread::Async},
      {"mail_default_status", {}, Thread::UI},
      {"open_mail_defaults", {}, Thread::UI},
      {"open_startup_settings", {}, Thread::UI},
  };
  for (const auto& r : rows) {
    // The handler captures nothing and ignores caller and arguments, so it does not depend on this
    // local table after the function returns. The row's thread is still passed on, although the
    // answer is the same for Async and UI.
    host.commands().add(CommandSpec{r.name, r.args, r.thread,
                                    [](const Caller&, const Args&) { return Outcome::reject(kNotReady); }, {}});
  }
}

}  // namespace orvane
