#pragma once
// Sending controls: suspensions, the rolling 24-hour limits per account and per domain, mail
// held back from sending, and send ids that make a replayed send harmless.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

constexpr int64_t kDefaultDailyLimit = 500;
constexpr int64_t kDefaultDomainDailyLimit = 5000;
constexpr int64_t kSendWindowMs = 24LL * 3600 * 1000;

struct SendingState {
  std::string domain;
  bool suspend_email = false, suspend_domain = false;
  std::optional<std::string> suspend_kind;
  int64_t email_sent = 0, email_limit = kDefaultDailyLimit;
  int64_t domain_sent = 0, domain_limit = kDefaultDomainDailyLimit;
};

SendingState sending_state(Conn& c, const Account& a, int64_t now_ms);
// The sending-status answer: the state plus the mail held over the last 7 days by reason.
json sending_status(Conn& c, const Account& a, int64_t now_ms);
// Counts one sent message for the account and its domain.
void record_send(Conn& c, const Account& a, int64_t now_ms);
void hold_outgoing(Conn& c, const std::string& account_id, const std::string& reason,
                   const std::vector<std::string>& recipients, const std::string& subject, const std::string& raw,
                   int64_t now_ms);

// Admin: {email, suspendEmail?, suspendDomain?, suspendKind?, dailyLimit?, domainDailyLimit?};
// a null limit goes back to the default. Throws ApiError on bad input.
void set_sending_controls(Conn& c, const json& body);

// A send id of [A-Za-z0-9_-], 8-64 characters.
bool is_send_id(const std::string& s);

struct PriorSend {
  std::optional<int> status;  // empty while the first attempt still runs
  json answer;
};
// Claims a send id for the account. Returns the earlier attempt when the id was used in the
// last 24 hours; otherwise records it as running and returns nothing.
std::optional<PriorSend> claim_send_id(Db& db, const std::string& account_id, const std::string& send_id,
                                       int64_t now_ms);
void finish_send_id(Db& db, const std::string& account_id, const std::string& send_id, int status,
                    const json& answer);
// Forgets a claim whose send failed, so the client can try again.
void release_send_id(Db& db, const std::string& account_id, const std::string& send_id);

}  // namespace ov
