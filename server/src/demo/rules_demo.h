#pragma once
// Demo rules and held mail: what a user of the demo finds in the rules section and the
// quarantine.
#include <string>

#include "storage/db.h"

namespace ov {

void seed_demo_rules_and_quarantine(Conn& c, const std::string& account_id, int64_t anchor_ms);

}  // namespace ov
