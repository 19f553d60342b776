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

// Stores one message in an account's folder inside the caller's transaction. Throws ApiError
// for bytes that are not a message, an unknown folder, or a full mailbox.
Stored store_message(Conn& c, const std::string& account_id, const std::string& raw,
                     const StoreOptions& opt);

struct RouteResult {
  std::string address;
  std::string status;  // "internal", "outbound", "no_such_user"
};

// Routes a message a local account sends, inside the caller's transaction: local recipients
// get it at once, the rest is recorded as outbound mail (this server sends nothing out).
// The accounts whose mailboxes changed are added to `touched`.
// With `delivered`, the accounts whose inboxes received the message (for MailStore::after_delivery).
std::vector<RouteResult> route_mail(Conn& c, const std::string& from_account_id, const std::string& raw,
                                    const std::vector<std::string>& recipients, std::vector<std::string>& touched,
                                    std::vector<std::string>* delivered = nullptr);

class MailStore {
 public:
  using MailListener = std::function<void(const std::string& account_id, const std::string& type)>;
  MailStore(Db& db, MailListener on_mail) : db_(db), on_mail_(std::move(on_mail)) {}

  // Delivers a message that arrived from outside to the inbox of a local address.
  Stored deliver(const std::string& address, const std::string& raw, StoreOptions opt = {});
  // Routes a message a local account sends: local recipients get it at once, the rest is
  // recorded as outbound mail (this server sends nothing out).
  std::vector<RouteResult> route(const std::string& from_account_id, const std::string& raw,
                                 const std::vector<std::string>& recipients);
  // Tells the listener that these accounts got mail (each once).
  void announce(const std::vector<std::string>& accounts);
  // Runs after a message reached a local inbox, outside the storing transaction (a vacation
  // reply, forwarding).
  using DeliveryHook = std::function<void(const std::string& account_id, const std::string& raw)>;
  void set_delivery_hook(DeliveryHook h) { on_delivered_ = std::move(h); }
  // Runs the hook for each account that received `raw`.
  void after_delivery(const std::vector<std::string>& accounts, const std::string& raw);

 private:
  Db& db_;
  MailListener on_mail_;
  DeliveryHook on_delivered_;
};

}  // namespace ov
