#pragma once
// The /v1/ API: request plumbing shared by every resource area, and the routes.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "auth/accounts.h"
#include "auth/rate_limit.h"
#include "auth/sessions.h"
#include "http/live.h"
#include "mail/compose.h"
#include "mail/store.h"
#include "storage/db.h"
#include "util/errors.h"

namespace ov {

using json = nlohmann::json;

class OutboundQueue;

struct ServiceContext {
  Db& db;
  MailStore& store;
  LiveHub& hub;
  RateLimiter& limiter;
  OutboundQueue* outbound = nullptr;  // woken when mail for outside domains is queued
  std::string data_dir;               // the server's data folder (the update releases live there)
};

// What an authenticated request carries.
struct Caller {
  DeviceSession session;
  std::string token;
  std::string ip;
  Lang lang = Lang::tr;
};

// An authenticated request on /v1/accounts/{id}/...
struct AccountRequest {
  Caller caller;
  Account account;
  const httplib::Request& req;
  httplib::Response& res;
};

Lang request_lang(const httplib::Request& req);
void send_json(httplib::Response& res, int status, const json& body);
void send_no_content(httplib::Response& res);
void send_error(httplib::Response& res, Lang lang, const ApiError& e);

// Request bodies larger than this are refused (413).
constexpr size_t kMaxBodyBytes = 64u << 20;
// The status that refuses a request by its Content-Length header alone (413 past
// kMaxBodyBytes, 400 when it is not a number), 0 when it may be read. httplib itself reads and
// throws away a body declared too large before it answers, so a client declaring a terabyte
// would hold the connection for as long as it cares to send.
int declared_body_refusal(const httplib::Request& req);

// Body helpers: every failure is a 400 with a text that names the field.
// Bodies nest at most kMaxJsonDepth levels; too_deep_error() names the limit.
json parse_object_body(const httplib::Request& req);
ApiError too_deep_error();
std::optional<std::string> opt_string(const json& body, const char* key, size_t max_chars);
std::string req_string(const json& body, const char* key, size_t max_chars);
// A name that is stored and shown (a display name, a label): trimmed, no control characters.
std::optional<std::string> opt_name(const json& body, const char* key, size_t max_chars);
std::optional<bool> opt_bool(const json& body, const char* key);
bool req_bool(const json& body, const char* key);
int64_t body_int(const json& body, const char* key);
void only_keys(const json& body, std::initializer_list<const char*> keys);
std::optional<std::string> bearer_token(const httplib::Request& req);

// A message's uid in the query (?uid=) or the body, 1 to 4294967295; an attachment's
// position (?index=).
int64_t query_uid(const httplib::Request& req, const char* key = "uid");
int64_t body_uid(const json& body);
size_t query_index(const httplib::Request& req);
// ?folder= of a GET, resolved inside the caller's account.
Folder query_folder(Conn& c, AccountRequest& ar);
// A query parameter that must be there, at most max_chars (a folder path by default).
std::string required_query(const httplib::Request& req, const char* key, size_t max_chars = 1000);
ApiError message_gone();
ApiError attachment_gone();

class Api {
 public:
  explicit Api(ServiceContext ctx) : ctx_(ctx) {}
  void install(httplib::Server& svr);
  // Runs every job whose time has come on the server clock: snoozed messages return, scheduled
  // sends go out, follow-up reminders fire. Returns the accounts whose mailboxes changed.
  // Called by the server's job loop, at start too.
  std::vector<std::string> run_due_jobs();
  // Re-reads, in the background, subscribed calendars last read more than 6 hours ago.
  void refresh_due_subscriptions();

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  using AccountHandler = std::function<void(AccountRequest&)>;

  // Runs a handler with the common failure handling.
  void guarded(const httplib::Request& req, httplib::Response& res, const Handler& h);
  Caller authenticate(const httplib::Request& req);
  // Checks the account's password for a change that needs it, counting the attempt against the
  // caller's address and device; a wrong one is 403 wrong_password.
  void prove_password(AccountRequest& ar, const std::string& password);
  // Whether the access lock of the address's domain refuses a request from this address.
  bool lock_refuses(Conn& c, const std::string& email, const std::string& ip);
  // Registers METHOD /v1/accounts/{id}<suffix>. The device session must hold the account;
  // accounts that need re-authentication are refused unless allow_reauth.
  void on_account(httplib::Server& svr, const char* method, const std::string& suffix,
                  AccountHandler h, bool allow_reauth = false);

 private:
  void install_service(httplib::Server& svr);
  void install_accounts(httplib::Server& svr);
  void install_prefs(httplib::Server& svr);
  void install_live(httplib::Server& svr);
  void install_mail(httplib::Server& svr);
  void install_scheduled(httplib::Server& svr);
  void install_compose(httplib::Server& svr);
  void install_vip(httplib::Server& svr);
  void install_labels(httplib::Server& svr);
  void install_mute(httplib::Server& svr);
  void install_suggest(httplib::Server& svr);
  void install_search(httplib::Server& svr);
  void install_sent_alerts(httplib::Server& svr);
  void install_delivery(httplib::Server& svr);
  void install_calendar(httplib::Server& svr);
  void install_contacts(httplib::Server& svr);
  void install_identities(httplib::Server& svr);
  void install_tasks(httplib::Server& svr);
  void install_notes(httplib::Server& svr);
  void install_rules(httplib::Server& svr);
  void install_quarantine(httplib::Server& svr);
  void install_folder_tools(httplib::Server& svr);
  void install_security(httplib::Server& svr);
  void install_domain_lock(httplib::Server& svr);
  void install_manage(httplib::Server& svr);
  void install_webdav(httplib::Server& svr);
  void install_update(httplib::Server& svr);
  void install_widgets(httplib::Server& svr);
  // Sends a checked message now (POST …/send and the scheduled sender) and returns the answer body.
  // `committing` runs inside the send's transaction once it is sent or held by a daily limit.
  json send_now(const Account& account, const OutgoingMail& m, const std::function<void(Conn&)>& committing = {});
  int send_due_scheduled(int64_t now);
  void sign_in(const httplib::Request& req, httplib::Response& res);
  void finish_sign_in(const httplib::Request& req, httplib::Response& res, const json& body, const Account& acc,
                      bool trust);

  ServiceContext ctx_;
};

// The link-check answer {listed, category} for an address, from the operator's host list.
json link_check_answer(Db& db, const std::string& url);

json default_user_prefs();
// The account's preference record with the defaults filled in.
json load_prefs(Conn& c, const std::string& account_id);
// Applies a partial preferences object onto the stored one; throws ApiError on bad input.
json merge_user_prefs(json stored, const json& patch);

}  // namespace ov
