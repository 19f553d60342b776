#pragma once
// Bulk mailboxes for benchmarks: `orvane-server fill`.
#include <cstdint>
#include <string>

#include "storage/db.h"

namespace ov {

struct FillResult {
  std::string account_id, folder;
  int64_t count = 0;
  double seconds = 0;
};

// Stores count generated messages (threads, newsletters, notifications, attachments, remote
// images; dates over two years back from now) in one transaction. Deterministic for a seed.
FillResult fill_mailbox(Db& db, const std::string& address, int64_t count, const std::string& folder = "inbox",
                        uint64_t seed = 1);

}  // namespace ov
