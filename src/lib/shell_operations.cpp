#include "lib/builtin_commands.h"
#include "lib/host.h"
#include "lib/links.h"

namespace orvane {

namespace {
// Turns a group into a check on a window label. The group is captured by value because the check
// is kept in the command table after this call returns. For example, the Window group accepts
// msg-3 and refuses main.
std::function<bool(const std::string&)> group(ShellGroup g) {
  return [g](const std::string& label) { return shell_group_allowed(g, label); };
}
}  // namespace

void register_shell_operations(Host& host) {
  using T = ArgType;
  auto& t = host.commands();
  Host* h = &host;

  t.add({"shell.app.version", {}, Thread::UI,
         [h](const Caller&, const Args&) { return Outcome::result(h->config().identity.version); }, group(ShellGroup::App)});

  // Host events: a page listens by name; emitted events are carried unchanged.
  t.add({"shell.event.listen", {{"event", T::Text}}, Thread::UI, [h](const Caller& c, const Args& a) {
           h->listen(c.label, a.text("event"));
           return Outcome::result(nullptr);
         }, group(ShellGroup::Events)});
  t.add({"shell.event.unlisten", {{"event", T::Text}}, Thread::UI, [h](const Caller& c, const Args& a) {
           h->unlisten(c.label, a.text("event"));
           return Outcome::result(nullptr);
         }, group(ShellGroup::Events)});
  t.add({"shell.event.emit", {{"event", T::Text}, {"payload", T::Any, true}}, Thread::UI, [h](const Caller&, const Args& a) {
           h->emit_all(a.text("event"), a.raw("payload"));
           return Outcome::result(nullptr);
         }, group(ShellGroup::Events), kEventBodyMax});
  t.add({"shell.event.emit_to", {{"label", T::Text}, {"event", T::Text}, {"payload", T::Any, true}}, Thread::UI,
         [h](const Caller&, const Args& a) {
           h->emit_to(a.text("label"), a.text("event"), a.raw("payload"));
           return Outcome::result(nullptr);
         }, group(ShellGroup::Events), kEventBodyMax});

  t.add({"shell.window.set_title", {{"title", T::Text}}, Thread::UI, [h](const Caller& c, const Args& a) {
           std::string title = a.text("title");
           if (title.size() > 1024) title.resize(1024);
           if (h->shell()) h->shell()->set_title(c.label, title);
           return Outcome::result(nullptr);
         }, group(ShellGroup::Window)});

  // Links the injected script hands over: only these schemes ever leave the program.
  t.add({"shell.link.open", {{"url", T::Text}}, Thread::UI, [h](const Caller&, const Args& a) {
           std::string url = a.text("url");
           if (!clicked_link_ok(url)) return Outcome::reject("Bu bağlantı açılamaz");
           if (!h->shell() || !h->shell()->open_with_system(url)) return Outcome::reject("Bağlantı açılamadı");
           return Outcome::result(nullptr);
         }, group(ShellGroup::Internal)});

  t.add({"open_external", {{"url", T::Text}}, Thread::UI, [h](const Caller&, const Args& a) {
           std::string url = a.text("url");
           if (!external_url_ok(url)) return Outcome::reject("Bu bağlantı açılamaz");
           if (!h->shell() || !h->shell()->open_with_system(url)) return Outcome::reject("Bağlantı açılamadı");
           return Outcome::result(nullptr);
         }, {}});
}

}  // namespace orvane
