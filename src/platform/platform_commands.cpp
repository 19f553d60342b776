#include "platform/platform_commands.h"

#include "lib/host.h"
#include "platform/autostart.h"
#include "platform/install_kind.h"

namespace orvane {

void register_install_commands(Host& host) {
  auto& t = host.commands();
  t.add({"update_kind", {}, Thread::UI, [](const Caller&, const Args&) { return Outcome::result(install_kind()); }, {}});
  t.add({"is_packaged", {}, Thread::UI, [](const Caller&, const Args&) { return Outcome::result(is_packaged()); }, {}});
  // Only a self-updating install looks for updates; the others answer "none"
  // without contacting anything.
  t.add({"update_check", {}, Thread::Async, [](const Caller&, const Args&) {
           if (install_kind() != "installer") return Outcome::result(nullptr);
           return Outcome::reject(kNotReady);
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

}  // namespace orvane
