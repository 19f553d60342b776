#pragma once
// The demo calendar: a second calendar and a few events around the demo's day, so the
// calendar screen and its reminders have something to show.
#include <cstdint>
#include <string>

#include "storage/db.h"

namespace ov {

// `day` is the UTC midnight of the demo's day.
void seed_demo_calendar(Conn& c, const std::string& account_id, int64_t day);

}  // namespace ov
