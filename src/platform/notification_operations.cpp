// The window shell's notification operations, reachable from the main window
// only. On this desktop a notification is a freedesktop notification shown at
// once: nothing is ever scheduled, there are no buttons, and channels are the
// page's own list kept for this run (the desktop has no such thing).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/host.h"
#include "platform/desktop.h"
#include "platform/platform_commands.h"

namespace orvane {

namespace {

struct Channel {
  std::string id;
  std::string name;
  std::string description;
};

std::string bad_argument(const std::string& what) { return std::string(kBadArguments) + ": " + what; }

// A plain notification: title and body, the desktop's own sound, no target.
// A click on it brings the main window forward like any other.
Notification plain_notification(const std::string& title, const std::string& body) {
  Notification n = build_notification(title, body, std::nullopt, std::nullopt);
  n.sound = SoundChoice{};
  return n;
}

// One item of `batch`: {title, body?}.
std::optional<Notification> read_batch_item(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto title = item.find("title");
  if (title == item.end() || !title->is_string()) return std::nullopt;
  auto body = item.find("body");
  if (body != item.end() && !body->is_null() && !body->is_string()) return std::nullopt;
  return plain_notification(title->get<std::string>(),
                            body == item.end() || body->is_null() ? "" : body->get<std::string>());
}

// `ids`: an array of notification ids.
std::optional<std::vector<std::uint32_t>> read_ids(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::uint32_t> ids;
  for (const auto& v : value) {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu) return std::nullopt;
    ids.push_back(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
  }
  return ids;
}

Json shown_json(const ShownNote& n) { return Json{{"id", n.id}, {"title", n.title}, {"body", n.body}}; }

}  // namespace

void register_notification_operations(Host& host, Desktop& desktop) {
  using T = ArgType;
  auto& t = host.commands();
  Host* h = &host;
  Desktop* d = &desktop;
  auto allowed = [](const std::string& label) { return shell_group_allowed(ShellGroup::Notifications, label); };
  auto channels = std::make_shared<std::vector<Channel>>();  // UI thread only

  // The desktop never asks the user: notifications are always permitted.
  t.add({"shell.notification.is_permission_granted", {}, Thread::UI,
         [](const Caller&, const Args&) { return Outcome::result(true); }, allowed});
  for (const char* op : {"request_permission", "permission_state", "check_permissions"}) {
    t.add({std::string("shell.notification.") + op, {}, Thread::UI,
           [](const Caller&, const Args&) { return Outcome::result("granted"); }, allowed});
  }

  // Shows one notification; answers the id the desktop gave it.
  for (const char* op : {"notify", "show"}) {
    t.add({std::string("shell.notification.") + op, {{"title", T::Text}, {"body", T::Text, true}}, Thread::UI,
           [d](const Caller&, const Args& a) {
             auto id = d->notify(plain_notification(a.text("title"), a.opt_text("body").value_or("")));
             if (!id) return Outcome::reject("Bildirim gösterilemedi");
             return Outcome::result(*id);
           }, allowed});
  }
  // Every item is checked before the first is shown; answers the ids in order.
  t.add({"shell.notification.batch", {{"notifications", T::Any}}, Thread::UI, [d](const Caller&, const Args& a) {
           const Json& list = a.raw("notifications");
           if (!list.is_array()) return Outcome::reject(bad_argument("'notifications' bir dizi olmalı"));
           std::vector<Notification> notes;
           for (const auto& item : list) {
             auto n = read_batch_item(item);
             if (!n) return Outcome::reject(bad_argument("'notifications' öğesi {title, body} olmalı"));
             notes.push_back(std::move(*n));
           }
           Json ids = Json::array();
           for (const auto& n : notes) {
             auto id = d->notify(n);
             if (!id) return Outcome::reject("Bildirim gösterilemedi");
             ids.push_back(*id);
           }
           return Outcome::result(ids);
         }, allowed});

  t.add({"shell.notification.get_active", {}, Thread::UI, [d](const Caller&, const Args&) {
           Json out = Json::array();
           for (const auto& n : d->active()) out.push_back(shown_json(n));
           return Outcome::result(out);
         }, allowed});
  // Nothing is ever scheduled here: a notification is shown when asked for.
  t.add({"shell.notification.get_pending", {}, Thread::UI,
         [](const Caller&, const Args&) { return Outcome::result(Json::array()); }, allowed});
  // With nothing scheduled, cancelling a notification takes it off the screen.
  for (const char* op : {"remove_active", "cancel"}) {
    t.add({std::string("shell.notification.") + op, {{"ids", T::Any}}, Thread::UI, [d](const Caller&, const Args& a) {
             auto ids = read_ids(a.raw("ids"));
             if (!ids) return Outcome::reject(bad_argument("'ids' bir sayı dizisi olmalı"));
             for (auto id : *ids) d->close(id);
             return Outcome::result(nullptr);
           }, allowed});
  }

  // Channels: the desktop groups nothing, so they are the page's list for this run.
  t.add({"shell.notification.create_channel",
         {{"id", T::Text}, {"name", T::Text}, {"description", T::Text, true}}, Thread::UI,
         [channels](const Caller&, const Args& a) {
           Channel c{a.text("id"), a.text("name"), a.opt_text("description").value_or("")};
           if (c.id.empty()) return Outcome::reject(bad_argument("'id' boş olamaz"));
           for (auto& existing : *channels) {
             if (existing.id == c.id) {
               existing = std::move(c);
               return Outcome::result(nullptr);
             }
           }
           channels->push_back(std::move(c));
           return Outcome::result(nullptr);
         }, allowed});
  t.add({"shell.notification.delete_channel", {{"id", T::Text}}, Thread::UI, [channels](const Caller&, const Args& a) {
           std::string id = a.text("id");
           for (auto it = channels->begin(); it != channels->end(); ++it) {
             if (it->id == id) {
               channels->erase(it);
               return Outcome::result(nullptr);
             }
           }
           return Outcome::reject("Bildirim kanalı bulunamadı");
         }, allowed});
  t.add({"shell.notification.list_channels", {}, Thread::UI, [channels](const Caller&, const Args&) {
           Json out = Json::array();
           for (const auto& c : *channels) out.push_back(Json{{"id", c.id}, {"name", c.name}, {"description", c.description}});
           return Outcome::result(out);
         }, allowed});

  // This program's notifications carry no buttons.
  t.add({"shell.notification.register_action_types", {{"types", T::Any}}, Thread::UI,
         [](const Caller&, const Args&) { return Outcome::reject("Bu programın bildirimlerinde düğme yok"); }, allowed});

  // The only thing a notification reports back is a click, as "notification-open".
  t.add({"shell.notification.register_listener", {{"event", T::Text}}, Thread::UI, [h](const Caller& c, const Args& a) {
           if (a.text("event") != "notification-open") return Outcome::reject("Bildirimlerin böyle bir olayı yok");
           h->listen(c.label, "notification-open");
           return Outcome::result(nullptr);
         }, allowed});
  t.add({"shell.notification.remove_listener", {{"event", T::Text}}, Thread::UI, [h](const Caller& c, const Args& a) {
           if (a.text("event") != "notification-open") return Outcome::reject("Bildirimlerin böyle bir olayı yok");
           h->unlisten(c.label, "notification-open");
           return Outcome::result(nullptr);
         }, allowed});
}

}  // namespace orvane
