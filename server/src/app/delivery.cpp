#include "app/delivery.h"

#include "auth/accounts.h"
#include "mail/mime.h"
#include "mail/sending.h"
#include "quarantine/quarantine.h"
#include "rules/rules.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr const char* kForwardedHeader = "X-Orvane-Forwarded";
// A message forwarded this many times already is not forwarded again, whatever the rules say.
constexpr size_t kMaxForwardHops = 5;

// The message went through this account's forward before, or through too many forwards.
bool forward_loops(const std::string& headers, const std::string& email) {
  auto hops = header_values(headers, kForwardedHeader);
  if (hops.size() >= kMaxForwardHops) return true;
  for (auto& h : hops)
    if (lower_ascii(trim(h)) == email) return true;
  return false;
}

Inbound filter_incoming(Conn& c, const std::string& account_id, const std::string& raw, const StoreOptions& opt) {
  auto parsed = parse_message(raw);
  if (!parsed) {
    Inbound in;
    in.stored = store_message(c, account_id, raw, opt);
    return in;
  }  // refused there with its error
  int64_t now = server_clock().now_ms();

  Verdict v = classify_for(c, account_id, *parsed, raw);
  if (v.held()) {
    Inbound in;
    in.stored.account_id = account_id;
    in.stored.quarantine_qid = hold_incoming(c, account_id, *parsed, raw, v, now);
    in.event = "quarantine";
    return in;
  }

  RuleOutcome r = run_rules(c, account_id, message_facts(*parsed, raw));
  auto acc = account_by_id(c, account_id);
  if (acc && forward_loops(header_block(raw), acc->email)) r.forwards.clear();
  Inbound in;
  in.forwards = r.forwards;
  // A forward without a move sends the message on instead of keeping it.
  if (r.discard || (!r.forwards.empty() && !r.folder)) {
    in.stored.account_id = account_id;
    in.stored.discarded = true;
    in.event = "";
    return in;
  }
  StoreOptions o = opt;
  // A rule's folder that was deleted since leaves the message in the inbox.
  if (r.folder && find_folder(c, account_id, *r.folder)) o.folder = *r.folder;
  in.stored = store_message(c, account_id, raw, o);
  return in;
}

void forward_incoming(Db& db, MailStore& store, const std::string& account_id, const std::string& raw,
                      const std::vector<std::string>& to) {
  auto acc = db.read([&](Conn& c) { return account_by_id(c, account_id); });
  if (!acc || acc->filters_blocked) return;
  if (forward_loops(header_block(raw), acc->email)) return;
  std::vector<std::string> targets;
  for (auto& t : to)
    if (lower_ascii(t) != acc->email) targets.push_back(t);
  if (targets.empty()) return;
  std::string resent = std::string(kForwardedHeader) + ": " + acc->email + "\r\nResent-From: " + acc->email +
                       "\r\nResent-To: " + targets.front() + "\r\n" + without_bcc(raw);
  auto parsed = parse_message(raw);
  int64_t now = server_clock().now_ms();
  bool allowed = db.write([&](Conn& c) {
    SendingState st = sending_state(c, *acc, now);
    if (st.suspend_email || st.suspend_domain) return false;
    if (st.email_sent >= st.email_limit || st.domain_sent >= st.domain_limit) {
      bool dom = st.email_sent < st.email_limit;
      hold_outgoing(c, acc->id, dom ? "DOMAIN_LIMIT_EXCEEDED" : "EMAIL_LIMIT_EXCEEDED", targets,
                    parsed ? parsed->subject : std::string(), resent, now);
      return false;
    }
    record_send(c, *acc, now);
    return true;
  });
  if (allowed) store.route(acc->id, resent, targets);
}

}  // namespace

void install_inbound_delivery(Db& db, MailStore& store) {
  store.set_inbound(filter_incoming, [&db, &store](const std::string& account_id, const std::string& raw,
                                                   const std::vector<std::string>& to) {
    try {
      forward_incoming(db, store, account_id, raw, to);
    } catch (const std::exception&) {
      // The message itself was delivered; a forward that cannot go out loses nothing of it.
    }
  });
}

}  // namespace ov
