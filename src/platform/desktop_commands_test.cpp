// notify_mail, set_unread and the tray's actions, with a recording desktop and
// shell in place of the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "lib/host.h"
#include "platform/desktop.h"
#include "platform/platform_commands.h"

namespace orvane {
namespace {

class RecordingShell final : public Shell {
 public:
  std::set<std::string> windows{"main"};
  std::vector<std::string> log;
  std::deque<std::function<void()>> queue;
  int quit_code = -1;

  bool create_window(const WindowSpec& s) override { return windows.insert(s.label).second; }
  bool has_window(const std::string& l) const override { return windows.count(l) > 0; }
  std::vector<std::string> window_labels() const override { return {windows.begin(), windows.end()}; }
  void show(const std::string& l) override { log.push_back("show " + l); }
  void hide(const std::string& l) override { log.push_back("hide " + l); }
  void unminimize(const std::string&) override {}
  void focus(const std::string& l) override { log.push_back("focus " + l); }
  void request_close(const std::string&) override {}
  void set_title(const std::string& l, const std::string& t) override { log.push_back("title " + l + " " + t); }
  void set_memory_target(const std::string&, MemoryTarget) override {}
  void deliver_event(const std::string& l, const std::string& e, const std::shared_ptr<const std::string>& p) override {
    log.push_back("event " + l + " " + e + " " + *p);
  }
  bool open_with_system(const std::string&) override { return true; }
  void ask_save_path(const std::string&, const std::string&, std::function<void(SaveChoice)> done) override {
    done(SaveChoice{});
  }
  bool reveal_file(const std::string&) override { return true; }
  void quit(int code) override { quit_code = code; }
  void post_to_ui(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
  int run(std::function<void()>) override { return 0; }
  void drain() {
    while (!queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
  }
};

class RecordingDesktop final : public Desktop {
 public:
  bool accept = true;
  std::vector<Notification> shown;
  std::vector<std::string> tooltips;
  std::vector<std::pair<std::uint32_t, bool>> counts;
  TrayHandlers tray;
  std::function<void(const std::optional<NoteTarget>&)> click;

  void set_click_handler(std::function<void(const std::optional<NoteTarget>&)> fn) override { click = std::move(fn); }
  std::vector<std::uint32_t> closed;
  std::optional<std::uint32_t> notify(const Notification& n) override {
    shown.push_back(n);
    if (!accept) return std::nullopt;
    return static_cast<std::uint32_t>(shown.size());
  }
  std::vector<ShownNote> active() override {
    std::vector<ShownNote> out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      auto id = static_cast<std::uint32_t>(i + 1);
      if (std::find(closed.begin(), closed.end(), id) == closed.end()) out.push_back({id, shown[i].title, shown[i].body()});
    }
    return out;
  }
  void close(std::uint32_t id) override { closed.push_back(id); }
  void create_tray(TrayHandlers h) override { tray = std::move(h); }
  void set_tooltip(const std::string& t) override { tooltips.push_back(t); }
  void set_launcher_count(std::uint32_t c, bool v) override { counts.emplace_back(c, v); }
};

struct Fixture {
  Host host{AppConfig{}, AssetTable{}};
  RecordingShell shell;
  RecordingDesktop desktop;
  Fixture() {
    host.set_shell(&shell);
    register_desktop_commands(host, desktop);
    register_notification_operations(host, desktop);
    host.create_tray();
    host.listen("main", "tray-compose");
    host.listen("main", "quit-requested");
    host.listen("main", "notification-open");
  }
  Reply call(const std::string& name, const Json& args, const std::string& label = "main") {
    Reply out;
    host.bridge_call(label, name, BridgeBody{"application/json", args.dump()}, [&](Reply r) { out = std::move(r); });
    return out;
  }
};

TEST(DesktopCommands, SetUnreadWithAndWithoutTheMainWindow) {
  Fixture f;
  EXPECT_EQ(f.call("set_unread", {{"count", 3}, {"badge", true}, {"overlay", nullptr}}).status, 200);
  EXPECT_EQ(f.shell.log, std::vector<std::string>{"title main Orvane (3)"});
  EXPECT_EQ(f.desktop.tooltips, std::vector<std::string>{"Orvane — 3 okunmamış"});
  ASSERT_EQ(f.desktop.counts.size(), 1u);
  EXPECT_FALSE(f.desktop.counts[0].second);

  // No main window: title and badge are skipped, the tooltip still follows.
  f.shell.windows.clear();
  f.shell.log.clear();
  Reply r = f.call("set_unread", {{"count", 0}, {"badge", true}, {"overlay", nullptr}});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.is_null());
  EXPECT_TRUE(f.shell.log.empty());
  EXPECT_EQ(f.desktop.counts.size(), 1u);
  EXPECT_EQ(f.desktop.tooltips.back(), "Orvane");

  EXPECT_EQ(f.call("set_unread", {{"count", 1}, {"badge", "yes"}, {"overlay", nullptr}}).status, 422);
}

TEST(DesktopCommands, NotifyFailsWithItsTextWhenNoServiceTakesIt) {
  Fixture f;
  f.desktop.accept = false;
  Reply r = f.call("notify_mail", {{"title", "t"}, {"body", "b"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Bildirim gösterilemedi");
  // A malformed target is refused before the desktop hears of it.
  r = f.call("notify_mail", {{"title", "t"}, {"body", "b"}, {"target", {{"account", "acc-1234"}}}});
  EXPECT_NE(r.status, 200);
  EXPECT_EQ(f.desktop.shown.size(), 1u);
}

TEST(DesktopCommands, ClickAndTrayActionsBringTheWindowForwardFirst) {
  Fixture f;
  f.desktop.click(NoteTarget{"acc-1234", "inbox", 5});
  f.shell.drain();  // the click's own hop to the UI thread
  f.shell.drain();  // the event's delivery
  EXPECT_EQ(f.shell.log, (std::vector<std::string>{"show main", "focus main",
                                                   R"(event main notification-open {"account":"acc-1234","folder":"inbox","uid":5})"}));
  f.shell.log.clear();
  f.desktop.tray.compose();
  f.shell.drain();
  f.shell.drain();
  EXPECT_EQ(f.shell.log, (std::vector<std::string>{"show main", "focus main", "event main tray-compose null"}));
}

TEST(DesktopCommands, QuitFromTheTrayPassesTheGate) {
  Fixture f;
  f.host.state().busy_windows.with([](auto& s) { s.insert("msg-3"); });
  f.desktop.tray.quit();
  f.shell.drain();
  f.shell.drain();
  EXPECT_EQ(f.shell.quit_code, -1);
  EXPECT_FALSE(f.host.state().quitting.load());
  EXPECT_EQ(f.shell.log, (std::vector<std::string>{"show main", "focus main", "event main quit-requested null"}));

  f.host.state().busy_windows.with([](auto& s) { s.clear(); });
  f.desktop.tray.quit();
  f.shell.drain();
  EXPECT_EQ(f.shell.quit_code, 0);
  EXPECT_TRUE(f.host.state().quitting.load());
}

TEST(NotificationOperations, OnlyTheMainWindowMayUseThem) {
  Fixture f;
  for (const char* op : {"notify", "show", "get_active", "get_pending", "list_channels", "check_permissions"}) {
    EXPECT_EQ(f.call(std::string("shell.notification.") + op, {{"title", "t"}}, "msg-1").status, 403) << op;
  }
  EXPECT_TRUE(f.desktop.shown.empty());
}

TEST(NotificationOperations, NotifyAndBatchShowPlainNotifications) {
  Fixture f;
  Reply r = f.call("shell.notification.notify", {{"title", "Orvane"}, {"body", "bir\niki"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, 1);
  r = f.call("shell.notification.show", {{"title", std::string(250, 'x')}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, 2);
  ASSERT_EQ(f.desktop.shown.size(), 2u);
  const Notification& first = f.desktop.shown[0];
  EXPECT_EQ(first.line1, "bir");
  EXPECT_EQ(first.line2, "iki");
  EXPECT_FALSE(first.target.has_value());  // a click brings the main window forward and opens nothing
  EXPECT_TRUE(first.sound.name.empty());   // the desktop's own sound, not the new-mail choice
  EXPECT_FALSE(first.sound.silent);
  EXPECT_EQ(f.desktop.shown[1].title, std::string(200, 'x'));
  EXPECT_EQ(f.desktop.shown[1].body(), "");

  r = f.call("shell.notification.batch", {{"notifications", {{{"title", "a"}}, {{"title", "b"}, {"body", "c"}}}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Json::array({3, 4}));

  // A bad item anywhere stops the whole batch before the first is shown.
  for (const Json& list : {Json{{{"title", "a"}}, {{"body", "no title"}}}, Json{{{"title", "a"}}, Json(5)},
                           Json{{{"title", "a"}, {"body", 7}}}, Json("a"), Json(nullptr)}) {
    r = f.call("shell.notification.batch", {{"notifications", list}});
    EXPECT_EQ(r.status, 400) << list;
    EXPECT_EQ(f.desktop.shown.size(), 4u) << list;
  }
  EXPECT_EQ(f.call("shell.notification.notify", {{"body", "b"}}).status, 422);

  f.desktop.accept = false;
  r = f.call("shell.notification.notify", {{"title", "t"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Bildirim gösterilemedi");
}

TEST(NotificationOperations, ActiveNotificationsAreListedAndClosed) {
  Fixture f;
  for (const char* title : {"a", "b", "c"}) ASSERT_EQ(f.call("shell.notification.notify", {{"title", title}}).status, 200);
  Reply r = f.call("shell.notification.get_active", Json::object());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Json::parse(R"([{"id":1,"title":"a","body":""},{"id":2,"title":"b","body":""},{"id":3,"title":"c","body":""}])"));

  EXPECT_EQ(f.call("shell.notification.remove_active", {{"ids", {1, 99}}}).status, 200);
  EXPECT_EQ(f.call("shell.notification.cancel", {{"ids", {3}}}).status, 200);
  EXPECT_EQ(f.desktop.closed, (std::vector<std::uint32_t>{1, 99, 3}));
  r = f.call("shell.notification.get_active", Json::object());
  ASSERT_EQ(r.body.size(), 1u);
  EXPECT_EQ(r.body[0]["id"], 2);

  for (const Json& ids : {Json{-1}, Json{"2"}, Json{4294967296ull}, Json(2)}) {
    EXPECT_EQ(f.call("shell.notification.remove_active", {{"ids", ids}}).status, 400) << ids;
  }
  EXPECT_EQ(f.desktop.closed.size(), 3u);
  // Nothing is ever scheduled.
  EXPECT_EQ(f.call("shell.notification.get_pending", Json::object()).body, Json::array());
  EXPECT_EQ(f.call("shell.notification.check_permissions", Json::object()).body, "granted");
}

TEST(NotificationOperations, ChannelsAreThePagesListForThisRun) {
  Fixture f;
  auto list = [&] { return f.call("shell.notification.list_channels", Json::object()).body; };
  EXPECT_EQ(list(), Json::array());
  EXPECT_EQ(f.call("shell.notification.create_channel", {{"id", "mail"}, {"name", "Posta"}}).status, 200);
  EXPECT_EQ(f.call("shell.notification.create_channel", {{"id", "cal"}, {"name", "Takvim"}, {"description", "d"}}).status, 200);
  EXPECT_EQ(f.call("shell.notification.create_channel", {{"id", "mail"}, {"name", "Yeni posta"}}).status, 200);
  EXPECT_EQ(list(), Json::parse(R"([{"id":"mail","name":"Yeni posta","description":""},{"id":"cal","name":"Takvim","description":"d"}])"));
  EXPECT_EQ(f.call("shell.notification.create_channel", {{"id", ""}, {"name", "x"}}).status, 400);
  EXPECT_EQ(f.call("shell.notification.create_channel", {{"id", "x"}}).status, 422);

  EXPECT_EQ(f.call("shell.notification.delete_channel", {{"id", "mail"}}).status, 200);
  Reply r = f.call("shell.notification.delete_channel", {{"id", "mail"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Bildirim kanalı bulunamadı");
  EXPECT_EQ(list().size(), 1u);
}

TEST(NotificationOperations, ListenersHearClicksUntilRemoved) {
  Fixture f;
  f.host.unlisten("main", "notification-open");
  auto click = [&] {
    f.shell.log.clear();
    f.desktop.click(std::nullopt);
    f.shell.drain();
    f.shell.drain();
    return std::find(f.shell.log.begin(), f.shell.log.end(), "event main notification-open null") != f.shell.log.end();
  };
  EXPECT_FALSE(click());
  EXPECT_EQ(f.call("shell.notification.register_listener", {{"event", "notification-open"}}).status, 200);
  EXPECT_TRUE(click());
  EXPECT_EQ(f.call("shell.notification.remove_listener", {{"event", "notification-open"}}).status, 200);
  EXPECT_FALSE(click());
  EXPECT_EQ(f.call("shell.notification.register_listener", {{"event", "actionPerformed"}}).status, 400);

  // There are no buttons to describe.
  Reply r = f.call("shell.notification.register_action_types", {{"types", Json::array()}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body["error"], "Bu programın bildirimlerinde düğme yok");
}

}  // namespace
}  // namespace orvane
