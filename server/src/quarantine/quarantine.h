#pragma once
// The quarantine: incoming mail the classifier held, and outgoing mail held back from
// sending (its rows are those of mail/sending.h). Items are kept 30 days.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "mail/mime.h"
#include "mail/store.h"
#include "quarantine/classifier.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

constexpr int64_t kQuarantineKeepMs = 30LL * 86400 * 1000;
constexpr int kQuarantinePageSize = 50;
constexpr size_t kMaxQuarantineDeletes = 25;

// The operator's one list of known-bad link hosts, each covering its subdomains: the
// classifier holds mail that links to one (or comes from one), and the reader's link check
// warns of them. Until the operator sets it, the default list of the classifier.
struct BadHost {
  std::string host;  // lower case
  std::optional<std::string> category;
};
std::vector<BadHost> known_bad_hosts(Conn& c);
void set_known_bad_hosts(Conn& c, const std::vector<BadHost>& hosts);
// The entry that covers the host, if any.
std::optional<BadHost> bad_host_covering(Conn& c, const std::string& host);

// The classifier's inputs for a message on its way to an account, and its verdict.
Verdict classify_for(Conn& c, const std::string& account_id, const ParsedMessage& p, const std::string& raw);
// Holds a message; returns its qid.
std::string hold_incoming(Conn& c, const std::string& account_id, const ParsedMessage& p, const std::string& raw,
                          const Verdict& v, int64_t now_ms);

// dir: "incoming" or "outgoing". The page answer: quarantines and pagination.
json quarantine_page(Conn& c, const std::string& account_id, const std::string& dir, int64_t offset, int64_t now_ms);
// The held message's HTML, made safe and with links inert; marks it seen. 404 when gone.
std::string quarantine_html(Conn& c, const std::string& account_id, const std::string& qid);

// Delivers a held incoming message to the inbox and removes it from the quarantine. Throws
// 403 for mail that may not be released, 404 when it is gone.
Stored release_incoming(Conn& c, const std::string& account_id, const std::string& qid);
bool is_outgoing_qid(const std::string& qid);

struct HeldOutgoing {
  int64_t id = 0;
  std::string reason, subject, raw;
  std::vector<std::string> recipients;
};
// The held outgoing message with this qid, removed from the list; refuses one that cannot be
// sent on release.
HeldOutgoing take_outgoing(Conn& c, const std::string& account_id, const std::string& qid);

struct DeleteResult {
  std::vector<json> deleted, failed;
};
DeleteResult delete_incoming(Conn& c, const std::string& account_id, const std::vector<json>& mail_ids);

// A copy of a raw message without its Bcc header, for handing to recipients.
std::string without_bcc(const std::string& raw);

}  // namespace ov
