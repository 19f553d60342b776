#pragma once
// Tools that act on a whole folder: clean-up of old mail, a sweep of one sender's mail, and
// folder statistics. Bulk runs take two steps: a dry run counts and returns the folder's
// snapshot (uidNext, uidValidity), and the real run acts only on messages below that uidNext,
// refusing when the folder's uid validity or the count it finds differs from the dry run's.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "mail/store.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

struct BulkSnapshot {
  int64_t count = 0;
  bool permanent = false;
  int64_t uid_next = 0, uid_validity = 0;
};

// What a clean-up or sweep selects and where it goes.
struct BulkSelection {
  std::string kind;            // cleanup, sweep
  int64_t days = 0;            // cleanup: older than this many days by arrival
  std::string from;            // sweep: sender address (lower case)
  bool keep_latest = false;    // sweep: the newest message from the sender stays
  std::string action;          // trash, archive, folder
  std::string to;              // folder: the destination path
};

// Reads and checks a clean-up or sweep body (the snapshot fields are read by the caller).
BulkSelection parse_bulk(const std::string& kind, const json& body);
BulkSnapshot bulk_dry_run(Conn& c, const std::string& account_id, const Folder& f, const BulkSelection& sel,
                          int64_t now_ms);
// expect: the dry run's count. Returns the number moved or deleted.
int64_t bulk_run(Conn& c, const std::string& account_id, const Folder& f, const BulkSelection& sel,
                 const BulkSnapshot& snap, int64_t now_ms);

json folder_info(Conn& c, const std::string& account_id, const Folder& f);

}  // namespace ov
