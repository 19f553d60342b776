#pragma once
// Reports that come back about mail sent: delivery status notifications (bounces, delays,
// deliveries) and read receipts (message disposition notifications).
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ov {

// The message detail's deliveryReport for a delivery status notification:
// {outcome, recipients: [{address, action, reason, retryUntil, remoteMta, diagnostic}],
//  original: {subject, date, messageId}}; nothing for any other message.
std::optional<nlohmann::json> parse_delivery_report(const std::string& raw);

struct ReadReport {
  std::string original_message_id;  // without angle brackets
  std::string recipient;            // who read it (Final-Recipient, lower case), may be empty
  std::string disposition;          // "displayed", "deleted", ...
};
// A read receipt's fields; nothing when the message is no disposition notification.
std::optional<ReadReport> parse_read_report(const std::string& raw);

}  // namespace ov
