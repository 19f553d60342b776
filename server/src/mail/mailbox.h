#pragma once
// The mailbox seen by the API: folders with counts, message pages with cursors, uid actions,
// emptying with a snapshot, and the trusted and blocked sender lists. Every function takes
// the caller's account id and finds folders and uids only inside that account.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "mail/store.h"
#include "storage/db.h"
#include "util/errors.h"

namespace ov {

using json = nlohmann::json;

constexpr const char* kSnoozeFolder = "Ertelenen";
constexpr size_t kMaxFolderPathBytes = 400;
constexpr size_t kMaxUidsPerRequest = 10000;
// More folders than any real mailbox holds; the folder list stops there.
constexpr size_t kFolderListLimit = 10000;

// ---- folders ------------------------------------------------------------------------------

// The folder named by path or role word, or a 404 folder_not_found.
Folder require_folder(Conn& c, const std::string& account_id, const std::string& name);
std::string folder_leaf(const std::string& path);
// Folder records in menu order: role folders first, then the others by path.
json folder_records(Conn& c, const std::string& account_id);

std::string create_folder(Conn& c, const std::string& account_id, const std::string& name,
                          const std::optional<std::string>& parent);
// Rename (new leaf name) or move (new parent, "" = top level); subfolders follow. Returns
// the new path.
std::string rename_folder(Conn& c, const std::string& account_id, const std::string& path, const std::string& name);
std::string move_folder(Conn& c, const std::string& account_id, const std::string& path, const std::string& parent);
void delete_folder(Conn& c, const std::string& account_id, const std::string& path);
void set_folder_favorite(Conn& c, const std::string& account_id, const std::string& path, bool on);
void set_folder_subscribed(Conn& c, const std::string& account_id, const std::string& path, bool on);

struct EmptySnapshot {
  int64_t count = 0;
  bool permanent = false;
  int64_t uid_next = 0, uid_validity = 0;
};
// Trash and Junk are emptied for good; any other folder goes to Trash.
EmptySnapshot empty_dry_run(Conn& c, const std::string& account_id, const Folder& f);
// Acts only on the messages below the snapshot's uidNext; refuses a changed snapshot (409).
int64_t empty_run(Conn& c, const std::string& account_id, const Folder& f, const EmptySnapshot& snap);
int64_t mark_all_read(Conn& c, const Folder& f);

// ---- message lists ------------------------------------------------------------------------

struct SortOrder {
  const char* name;
  const char* column;
  bool key_desc, uid_desc, text_key;
};
const std::vector<SortOrder>& sort_orders();
const SortOrder* find_sort(const std::string& name);  // nullptr when unknown; "" is "date"

struct ListQuery {
  const SortOrder* sort = nullptr;  // null: date
  std::optional<std::string> category;
  bool vip_senders = false;  // only messages from the account's VIP senders
  std::optional<std::string> cursor;
  int limit = 50;
};
struct ListPage {
  json items = json::array();
  std::optional<std::string> next_cursor;
};
// Throws 400 bad_cursor for a cursor that is malformed or belongs to another list.
ListPage list_messages(Conn& c, const Folder& f, const ListQuery& q);
// Flagged messages of every folder but Trash and Junk, newest first.
json starred_messages(Conn& c, const std::string& account_id, int limit = 1000);

std::string iso_time(int64_t ms);

// The columns of a message list item (messages table, unqualified) and the item read from a
// row that starts with them.
const char* message_item_columns();
json message_item(Stmt& s);

// ---- uid actions --------------------------------------------------------------------------

// Reads the uids field: a non-empty array of unsigned 32-bit integers > 0.
std::vector<int64_t> parse_uids(const json& body, const char* key = "uids");
// Refuses (404, nothing changed) when any uid is not in the folder.
void require_uids(Conn& c, const Folder& f, const std::vector<int64_t>& uids);
int64_t set_flag(Conn& c, const Folder& f, const std::vector<int64_t>& uids, const std::string& flag, bool on);
// Moves messages (they get new uids in the target). Into Trash, a mailbox over its quota
// is refused with mailbox_full, as a copy-then-expunge store would.
int64_t move_messages(Conn& c, const std::string& account_id, const Folder& from, const std::vector<int64_t>& uids,
                      const Folder& to);
int64_t delete_messages(Conn& c, const Folder& f, const std::vector<int64_t>& uids);
bool is_permanent_delete_folder(const Folder& f);  // trash, junk, drafts

// ---- sender lists -------------------------------------------------------------------------

constexpr int kSenderListLimit = 500;
struct ListAddResult {
  bool full = false;
  std::optional<ApiError> refused;  // its texts carry the reason
  std::vector<std::string> added;
};
// kind: "trusted" or "blocked"; pattern: an address or *@domain.
ListAddResult add_sender_pattern(Conn& c, const std::string& account_id, const std::string& account_email,
                                 const std::string& kind, const std::string& pattern);
std::optional<std::string> normalize_sender_pattern(const std::string& in);
bool sender_listed(Conn& c, const std::string& account_id, const std::string& kind, const std::string& address);

}  // namespace ov
