#pragma once
// The service-wide suppression list (addresses known to bounce) and the delivery-status
// message a sender gets back for a recipient that does not exist.
#include <optional>
#include <string>
#include <vector>

#include "storage/db.h"
#include "util/errors.h"

namespace ov {

// The reason recorded when a hosted domain has no such mailbox.
constexpr const char* kReasonNoSuchUser = "Alıcı adresi bulunamadı";

struct Suppression {
  std::string address, reason;
  int64_t since = 0;
};

std::optional<Suppression> find_suppression(Conn& c, const std::string& address);
// Adds or updates an entry (address lower-cased); `since` stays the first time it was seen.
void add_suppression(Conn& c, const std::string& address, const std::string& reason, int64_t now_ms);
bool remove_suppression(Conn& c, const std::string& address);
// The reason as shown to the caller: the standard reasons have an English text.
std::string suppression_reason_text(const std::string& reason, Lang lang);

// A multipart/report (RFC 3464) telling `sender` that `failed` could not be reached.
// A delivery status notification (multipart/report, RFC 3464) from the service's mail system
// to `sender` about `original_raw`, one entry per recipient.
struct DsnEntry {
  std::string address, action, status, diagnostic, remote_mta;
  std::optional<int64_t> retry_until_ms;
};
std::string dsn_message(const std::string& sender, const std::string& subject_tr, const std::string& text,
                        const std::vector<DsnEntry>& entries, const std::string& original_raw, int64_t now_ms);
std::string bounce_message(const std::string& sender, const std::vector<std::string>& failed,
                           const std::string& original_raw, int64_t now_ms);
// The same report telling `sender` that `delivered` received the message (a delivery
// notification the sender asked for).
std::string delivered_report(const std::string& sender, const std::vector<std::string>& delivered,
                             const std::string& original_raw, int64_t now_ms);

}  // namespace ov
