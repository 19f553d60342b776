#pragma once
// An account's VIP senders: lower-case addresses and "@domain" entries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

constexpr int kVipListLimit = 500;

// Trims and lower-cases; nullopt unless the result is an address or "@domain".
std::optional<std::string> normalize_vip_entry(const std::string& in);

// The entries in byte order.
std::vector<std::string> vip_entries(Conn& c, const std::string& account_id);
// false when the list is full; an entry already listed is left as it is.
bool add_vip_entry(Conn& c, const std::string& account_id, const std::string& entry);
void remove_vip_entry(Conn& c, const std::string& account_id, const std::string& entry);
// Unread inbox messages whose sender is an entry or ends in an "@domain" entry.
int64_t vip_unread(Conn& c, const std::string& account_id);
// The SQL condition that a row of `table` (the messages table or its alias) comes from a VIP
// sender of its own account.
std::string vip_sender_condition(const std::string& table);

}  // namespace ov
