#pragma once
// Matching one message against rule conditions. A message is seen as its facts: the texts of
// the fields a condition can name. Regular expressions run on RE2, whose matching time is
// linear in the text, with a bound on the pattern's compiled size, so no pattern a user (or
// an attacker who gets a rule saved) writes can stall delivery.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime.h"

namespace ov {

// The texts a condition's field stands for. Address fields hold one entry per address
// ("Name <address>"); a condition on them holds when it holds for any entry.
struct MessageFacts {
  std::vector<std::string> from, to, cc, reply;
  std::string subject, body, headers, list;
};

// Each text is cut to this many bytes before it is matched.
constexpr size_t kMaxMatchedBytes = 256u << 10;
// RE2's memory budget for one compiled pattern; a pattern that needs more does not compile.
constexpr int64_t kMaxRegexMemory = 1 << 20;

// Facts from a parsed message and its raw bytes (for the header block).
MessageFacts message_facts(const ParsedMessage& p, std::string_view raw);
// The header block of a raw message (up to the first empty line), cut to kMaxMatchedBytes.
std::string header_block(std::string_view raw);
// The unfolded value of every header with this name (case-insensitive), in order.
std::vector<std::string> header_values(std::string_view headers, std::string_view name);

struct Condition {
  std::string field, op, value;
};

const std::vector<std::string>& condition_fields();
const std::vector<std::string>& condition_ops();
bool is_regex_op(const std::string& op);
// nullopt when the pattern compiles within the bounds, else the compiler's complaint.
std::optional<std::string> regex_problem(const std::string& pattern);

bool condition_holds(const Condition& c, const MessageFacts& f);
// join: "and" (all hold) or "or" (any holds); no conditions never match.
bool conditions_hold(const std::vector<Condition>& conds, const std::string& join, const MessageFacts& f);

}  // namespace ov
