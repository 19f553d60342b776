#pragma once
// Inbox categories, decided once when a message is stored. Every rule lives in category.cpp.
#include <optional>
#include <string>

namespace ov {

// The header facts the rules look at.
struct CategoryInput {
  std::string from_address;            // first From address
  std::optional<std::string> list_id, list_unsubscribe;
  std::string precedence;              // lower-cased Precedence value, "" when absent
  std::string auto_submitted;          // lower-cased Auto-Submitted value, "" when absent
};

// "primary", "updates" (newsletters and other list mail) or "notifications" (mail sent by
// machines on their own).
std::string classify_category(const CategoryInput& in);

bool is_category(const std::string& s);

// True for an address whose local part machines use (no-reply, notifications, mailer-daemon, ...).
bool is_machine_sender(const std::string& address);

}  // namespace ov
