#pragma once
// The mail store: folders with IMAP-like uids, raw messages with parsed columns, the
// full-text index, and delivery.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/mime.h"
#include "storage/db.h"

namespace ov {

struct Folder {
  int64_t id = 0;
  std::string account_id, path;
  std::optional<std::string> role;
  int64_t uid_validity = 0, uid_next = 1;
};

// The standard folders every account has.
struct RoleFolder {
  const char* role;
  const char* path;
};
const std::vector<RoleFolder>& role_folders();
bool is_role_word(const std::string& s);

void create_default_folders(Conn& c, const std::string& account_id);
// Creates a folder (and any missing parents, delimiter '.') and returns it; an existing
// folder is returned unchanged.
Folder ensure_folder(Conn& c, const std::string& account_id, const std::string& path,
                     const std::optional<std::string>& role = std::nullopt);
// Resolves a folder named by path or by role word ("inbox", "INBOX", "sent", ...).
std::optional<Folder> find_folder(Conn& c, const std::string& account_id, const std::string& name);

struct Stored;

struct StoreOptions {
  std::string folder = "inbox";
  bool seen = false, flagged = false, answered = false, draft = false;
  std::optional<int64_t> received_ms;
};

struct Stored {
  std::string account_id, folder;
  int64_t uid = 0, uid_validity = 0, message_pk = 0;
  std::string thread_id;
};

// Something that must learn of every stored message inside its transaction (reports about
// sent mail coming back). It may move the message on, and then updates `st`. Registered once
// at start.
using StoredHook = std::function<void(Conn& c, const std::string& account_id, const std::string& raw, Stored& st,
                                      int64_t now_ms)>;
void set_stored_hook(StoredHook hook);

// Stores one message in an account's folder inside the caller's transaction. Throws ApiError
// for bytes that are not a message, an unknown folder, or a full mailbox.
Stored store_message(Conn& c, const std::string& account_id, const std::string& raw,
                     const StoreOptions& opt);

struct RouteResult {
  std::string address;
  std::string status;  // "internal", "outbound", "no_such_user"
};
// Runs inside route's transaction with the results and the outbound row (0 when none).
using RouteHook = std::function<void(Conn& c, const std::vector<RouteResult>& results, int64_t outbound_id)>;

// Routes a message a local account sends, inside the caller's transaction: local recipients
// get it at once, the rest is recorded as outbound mail for the outbound queue. The accounts
// whose mailboxes changed are added to `touched`; `hook` runs once the recipients are routed.
std::vector<RouteResult> route_mail(Conn& c, const std::string& from_account_id, const std::string& raw,
                                    const std::vector<std::string>& recipients, std::vector<std::string>& touched,
                                    const RouteHook& hook = {});

class MailStore {
 public:
  using MailListener = std::function<void(const std::string& account_id, const std::string& type)>;
  MailStore(Db& db, MailListener on_mail) : db_(db), on_mail_(std::move(on_mail)) {}

  // Delivers a message that arrived from outside to the inbox of a local address.
  Stored deliver(const std::string& address, const std::string& raw, StoreOptions opt = {});
  // Routes a message a local account sends: local recipients get it at once, the rest is
  // recorded as outbound mail for the outbound queue.
  std::vector<RouteResult> route(const std::string& from_account_id, const std::string& raw,
                                 const std::vector<std::string>& recipients, const RouteHook& hook = {});
  // Tells the listener that these accounts got mail (each once).
  void announce(const std::vector<std::string>& accounts);

 private:
  Db& db_;
  MailListener on_mail_;
};

}  // namespace ov
