#pragma once
// The rules behind notifications, the tray tooltip and the unread badge, kept
// free of any toolkit so that they can be tested and reused on other systems.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane {

// Keeps the first `max_chars` characters (Unicode scalar values) of UTF-8 text.
std::string cut_chars(const std::string& utf8, std::size_t max_chars);

// What a notification points to; handed back when it is clicked.
struct NoteTarget {
  std::string account;
  std::string folder;
  std::optional<std::uint32_t> uid;
};

// The result of reading the `target` argument of notify_mail.
struct TargetRead {
  std::string arg_error;              // non-empty: the argument itself is malformed
  std::optional<NoteTarget> target;   // empty: no target, or one that failed the check
};
// `value` is the raw argument (null or an object).
TargetRead read_note_target(const nlohmann::json& value);

// The sound choice of the settings screen, in freedesktop terms.
struct SoundChoice {
  std::string name;     // a freedesktop sound name; empty: the server's own default
  bool silent = false;  // play nothing at all
};
SoundChoice sound_for(const std::optional<std::string>& choice);

// One notification as it is handed to the notification service.
struct Notification {
  std::string title;  // at most 200 characters
  std::string line1;  // the body up to its first line feed
  std::optional<std::string> line2;  // everything after it, further line feeds included
  SoundChoice sound;
  std::optional<NoteTarget> target;
  std::string body() const { return line2 ? line1 + "\n" + *line2 : line1; }
};
// A notification on screen, as the service knows it.
struct ShownNote {
  std::uint32_t id = 0;
  std::string title;
  std::string body;
};

Notification build_notification(const std::string& title, const std::string& body,
                                const std::optional<std::string>& sound, std::optional<NoteTarget> target);

// Payload of "notification-open": {account, folder, uid} or null.
nlohmann::json open_payload(const std::optional<NoteTarget>& target);

// Texts that carry the unread count.
std::string unread_title(std::uint32_t count);
std::string unread_tooltip(std::uint32_t count);
// Whether `overlay` is a badge image: exactly 32 × 32 RGBA byte values.
bool overlay_image_ok(const nlohmann::json& overlay);
// Whether the badge shows at all.
bool badge_visible(std::uint32_t count, bool badge, const nlohmann::json& overlay);

}  // namespace orvane
