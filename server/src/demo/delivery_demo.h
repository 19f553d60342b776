#pragma once
// Delivery states for the demo's sent mail, so the sent folder's tags and the delivery
// panel have something to show.
#include <string>

#include "storage/db.h"

namespace ov {

// Each recipient of the account's sent mail of the last 31 days: local ones delivered
// directly, outside ones accepted by the receiving server, some of those read. Earlier reads
// count as seen, so the demo starts without alerts.
void seed_delivery_states(Conn& c, const std::string& account_id, int64_t now_ms);

}  // namespace ov
