#pragma once
// An account's server-side rules: stored in order, checked when saved, run on every delivery
// (run_rules), and applied once to the mail already in a folder (apply-now). The engine's
// entry point takes message facts and answers an outcome, so any feature that files mail by
// rule (muted conversations, for one) can store a rule here and be run with the others.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "rules/match.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

struct RuleAction {
  std::string type;  // move, forward, discard, stop
  std::string folder, to;
};

struct Filter {
  std::string name;
  bool enabled = true;
  std::string join = "and";
  std::vector<Condition> conds;
  std::vector<RuleAction> actions;
  bool editable = true;
  std::optional<std::string> note;
};

struct RuleLimits {
  int filters = 0;  // 0: no limit on the number of rules
  int rules = 10, actions = 5, name = 60, value = 300;
};
RuleLimits rule_limits(Conn& c);

// A filter from a request body; throws ApiError naming the fault. Move targets must exist in
// the account.
Filter parse_filter(Conn& c, const std::string& account_id, const json& j, const RuleLimits& lim);
json filter_json(const Filter& f);

std::vector<Filter> list_filters(Conn& c, const std::string& account_id);
std::optional<Filter> find_filter(Conn& c, const std::string& account_id, const std::string& name);
// The rules answer: supported, writable, filters and limits.
json filters_response(Conn& c, const Account& a);

// Forward addresses of `next` that `before` did not have (trimmed, compared without case).
std::vector<std::string> added_forwards(const std::optional<Filter>& before, const Filter& next);

// Appends a rule at the end of the order (its editable flag and note are kept as given).
void create_filter(Conn& c, const Account& a, const Filter& f);
void update_filter(Conn& c, const Account& a, const std::string& original_name, const Filter& f);
void delete_filter(Conn& c, const std::string& account_id, const std::string& name);
void set_filter_enabled(Conn& c, const std::string& account_id, const std::string& name, bool on);
// names: every rule of the account exactly once, in the new order.
void set_filter_order(Conn& c, const std::string& account_id, const std::vector<std::string>& names);
// Rules that move mail into `from` or below it follow a folder that was moved or renamed.
void repath_rule_folders(Conn& c, const std::string& account_id, const std::string& from, const std::string& to);

// What the rules decide for one message: where it goes (nullopt: where it was headed),
// whether it is dropped, and the addresses it is forwarded to.
struct RuleOutcome {
  std::optional<std::string> folder;
  bool discard = false;
  std::vector<std::string> forwards;
  std::vector<std::string> matched;  // names of the rules that matched, in order
};
// Rules run in order; a later move overrides an earlier one, and "stop" ends the run.
RuleOutcome evaluate_rules(const std::vector<Filter>& filters, const MessageFacts& facts);
RuleOutcome run_rules(Conn& c, const std::string& account_id, const MessageFacts& facts);

// Apply-now: "field contains value" conditions over the mail of one folder.
constexpr int64_t kApplyNowMoveLimit = 2000;
struct ApplyNow {
  std::string folder, join = "and";
  std::vector<Condition> conds;
};
ApplyNow parse_apply_now(const json& body, const RuleLimits& lim);
int64_t apply_now_count(Conn& c, const std::string& account_id, const ApplyNow& a);
// Moves the newest kApplyNowMoveLimit matching messages to `to` (a path, or "trash").
int64_t apply_now_run(Conn& c, const std::string& account_id, const ApplyNow& a, const std::string& to);

}  // namespace ov
