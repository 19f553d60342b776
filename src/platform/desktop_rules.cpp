#include "platform/desktop_rules.h"

namespace orvane {

std::string cut_chars(const std::string& utf8, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return utf8.substr(0, i);
      ++chars;
    }
  }
  return utf8;
}

namespace {

bool account_ok(const std::string& a) {
  if (a.size() < 8 || a.size() > 64) return false;
  for (char c : a) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

constexpr std::size_t kFolderMaxBytes = 400;

}  // namespace

TargetRead read_note_target(const nlohmann::json& value) {
  TargetRead r;
  if (value.is_null()) return r;
  const char* bad = "Geçersiz komut bağımsız değişkenleri: ";
  if (!value.is_object()) {
    r.arg_error = std::string(bad) + "'target' türü yanlış";
    return r;
  }
  auto account = value.find("account");
  auto folder = value.find("folder");
  if (account == value.end() || account->is_null()) return TargetRead{std::string(bad) + "'target.account' eksik", {}};
  if (folder == value.end() || folder->is_null()) return TargetRead{std::string(bad) + "'target.folder' eksik", {}};
  if (!account->is_string()) return TargetRead{std::string(bad) + "'target.account' türü yanlış", {}};
  if (!folder->is_string()) return TargetRead{std::string(bad) + "'target.folder' türü yanlış", {}};
  NoteTarget t{account->get<std::string>(), folder->get<std::string>(), std::nullopt};
  if (auto uid = value.find("uid"); uid != value.end() && !uid->is_null()) {
    bool fits = (uid->is_number_unsigned() && uid->get<std::uint64_t>() <= 0xFFFFFFFFull) ||
                (uid->is_number_integer() && uid->get<std::int64_t>() >= 0 && uid->get<std::int64_t>() <= 0xFFFFFFFFll);
    if (!fits) return TargetRead{std::string(bad) + "'target.uid' türü yanlış", {}};
    t.uid = static_cast<std::uint32_t>(uid->get<std::uint64_t>());
  }
  // A target that fails the check is dropped; the notification is still shown.
  if (account_ok(t.account) && t.folder.size() <= kFolderMaxBytes) r.target = std::move(t);
  return r;
}

SoundChoice sound_for(const std::optional<std::string>& choice) {
  // Names of the freedesktop sound theme. A theme without "message-new-sms"
  // falls back to "message-new", then "message".
  if (choice) {
    const std::string& c = *choice;
    if (c == "silent") return SoundChoice{"", true};
    if (c == "IM") return SoundChoice{"message-new-instant", false};
    if (c == "Reminder") return SoundChoice{"alarm-clock-elapsed", false};
    if (c == "SMS") return SoundChoice{"message-new-sms", false};
    if (c == "Default") return SoundChoice{"dialog-information", false};
  }
  return SoundChoice{"message-new-email", false};
}

Notification build_notification(const std::string& title, const std::string& body,
                                const std::optional<std::string>& sound, std::optional<NoteTarget> target) {
  Notification n;
  n.title = cut_chars(title, 200);
  std::string text = cut_chars(body, 600);
  if (auto lf = text.find('\n'); lf != std::string::npos) {
    n.line1 = text.substr(0, lf);
    n.line2 = text.substr(lf + 1);
  } else {
    n.line1 = std::move(text);
  }
  n.sound = sound_for(sound);
  n.target = std::move(target);
  return n;
}

nlohmann::json open_payload(const std::optional<NoteTarget>& target) {
  if (!target) return nullptr;
  // The object keeps its keys sorted, which is the order the page expects:
  // account, folder, uid.
  return nlohmann::json{{"account", target->account},
                        {"folder", target->folder},
                        {"uid", target->uid ? nlohmann::json(*target->uid) : nlohmann::json(nullptr)}};
}

std::string unread_title(std::uint32_t count) {
  return count == 0 ? "Orvane" : "Orvane (" + std::to_string(count) + ")";
}

std::string unread_tooltip(std::uint32_t count) {
  return count == 0 ? "Orvane" : "Orvane \u2014 " + std::to_string(count) + " okunmamış";
}

bool overlay_image_ok(const nlohmann::json& overlay) {
  if (!overlay.is_array() || overlay.size() != 32 * 32 * 4) return false;
  for (const auto& b : overlay) {
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) return false;
  }
  return true;
}

bool badge_visible(std::uint32_t count, bool badge, const nlohmann::json& overlay) {
  return badge && count != 0 && overlay_image_ok(overlay);
}

}  // namespace orvane
