// An account's mailbox management: the vacation responder, forwarding addresses, the tidying
// of read receipts and the automatic cleanup of Trash and Spam.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

struct AutoReply {
  bool enabled = false;
  std::string subject, body, from_name;
  std::optional<int64_t> start, stop;  // Unix seconds
};
AutoReply load_autoreply(Conn& c, const std::string& account_id);
void save_autoreply(Conn& c, const std::string& account_id, const AutoReply& a);

constexpr int kMaxForwards = 3;
std::vector<std::string> load_forwards(Conn& c, const std::string& account_id);
// false when the list is full (the address already listed counts as added).
bool add_forward(Conn& c, const std::string& account_id, const std::string& address);
void remove_forward(Conn& c, const std::string& account_id, const std::string& address);

// The value of a header of a raw message ("" when absent); folded lines are joined.
std::string header_of(const std::string& raw, const std::string& name);

// What delivering a message to an account asks to be sent on: a vacation reply (once per
// sender per kAutoReplyPeriodMs while on) and copies to the forwarding addresses.
constexpr int64_t kAutoReplyPeriodMs = 4LL * 24 * 3600 * 1000;
struct AfterDelivery {
  std::optional<std::pair<std::string, std::string>> reply;  // recipient, raw message
  std::vector<std::string> forward_to;
  std::string forward_raw;
};
AfterDelivery after_delivery(Conn& c, const std::string& account_id, const std::string& raw, int64_t now_ms);

// Moves the inbox's read receipts (disposition notifications) into "Okundu bilgileri";
// returns how many moved.
int64_t tidy_receipts(Conn& c, const std::string& account_id);

// Trash and Spam cleanup: days 0 (off) or one of kCleanupDays.
constexpr int64_t kAutoCleanEveryMs = 30LL * 60 * 1000;
inline const std::vector<int> kCleanupDays = {0, 7, 14, 30, 60, 90};
struct AutoClean {
  int trash_days = 0, junk_days = 0;
  std::optional<int64_t> last_at;
  int64_t last_trash = 0, last_junk = 0;
};
AutoClean load_autoclean(Conn& c, const std::string& account_id);
void save_autoclean_days(Conn& c, const std::string& account_id, int trash_days, int junk_days);
// Deletes, for every account with a cleanup on, what lay in Trash or Spam longer than its days;
// returns the accounts whose mail changed.
std::vector<std::string> run_autoclean(Conn& c, int64_t now_ms);

}  // namespace ov
