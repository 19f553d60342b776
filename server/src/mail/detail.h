#pragma once
// What the reading pane gets for one message, and the read receipt it can send back.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "mail/store.h"
#include "storage/db.h"

namespace ov {

// The message detail (HTML sanitised, inline cid: images as data: URLs), or nullopt when
// the uid is not in the folder.
std::optional<nlohmann::json> message_detail(Conn& c, const Folder& f, int64_t uid);
// The thread entries of the message's conversation ({uid, folder, from, preview, date}).
std::optional<nlohmann::json> message_thread(Conn& c, const Folder& f, int64_t uid);
std::optional<std::string> message_raw(Conn& c, const Folder& f, int64_t uid);
// The iCalendar text of the message's first text/calendar part (or .ics file), if any.
std::optional<std::string> message_calendar_text(Conn& c, const Folder& f, int64_t uid);

struct ReceiptInput {
  std::string from_name, from_address;  // the account
  std::string to;                       // the address that asked
  std::string original_message_id, original_subject;
  int64_t now_ms = 0;
};
// An RFC 8098 disposition notification ("displayed", sent manually).
std::string build_read_receipt(const ReceiptInput& in);

}  // namespace ov
