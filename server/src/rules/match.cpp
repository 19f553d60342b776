#include "rules/match.h"

#include <re2/re2.h>

#include <algorithm>

#include "util/text.h"

namespace ov {

namespace {

std::string address_text(const MailAddress& a) { return a.name.empty() ? a.address : a.name + " <" + a.address + ">"; }

std::vector<std::string> address_texts(const std::vector<MailAddress>& v) {
  std::vector<std::string> out;
  for (auto& a : v) out.push_back(address_text(a));
  return out;
}

std::string cut(std::string_view s) { return utf8_truncate(s, kMaxMatchedBytes); }

RE2::Options regex_options() {
  RE2::Options o;
  o.set_case_sensitive(false);
  o.set_log_errors(false);
  o.set_max_mem(kMaxRegexMemory);
  o.set_encoding(RE2::Options::EncodingUTF8);
  return o;
}

// Plain comparisons ignore case the Turkish way, so "FATURA" finds "fatura" and "İade"
// finds "iade".
bool plain_holds(const std::string& op, const std::string& text, const std::string& value) {
  std::string t = fold_turkish(text), v = fold_turkish(value);
  auto begins = [&] { return t.compare(0, v.size(), v) == 0; };
  auto ends = [&] { return t.size() >= v.size() && t.compare(t.size() - v.size(), v.size(), v) == 0; };
  if (op == "contains") return t.find(v) != std::string::npos;
  if (op == "is") return trim(t) == trim(v);
  if (op == "begins") return begins();
  if (op == "ends") return ends();
  return false;
}

// The op's positive form: not_contains is the negation of contains, and so on.
std::string positive(const std::string& op) { return op.rfind("not_", 0) == 0 ? op.substr(4) : op; }

std::vector<std::string> field_texts(const std::string& field, const MessageFacts& f) {
  if (field == "from") return f.from;
  if (field == "to") return f.to;
  if (field == "tocc") {
    auto v = f.to;
    v.insert(v.end(), f.cc.begin(), f.cc.end());
    return v;
  }
  if (field == "reply") return f.reply;
  if (field == "subject") return {f.subject};
  if (field == "body") return {f.body};
  if (field == "headers") return {f.headers};
  if (field == "list") return {f.list};
  return {};
}

}  // namespace

std::string header_block(std::string_view raw) {
  size_t end = raw.find("\r\n\r\n");
  size_t lf = raw.find("\n\n");
  if (lf != std::string_view::npos && (end == std::string_view::npos || lf < end)) end = lf;
  return cut(raw.substr(0, end == std::string_view::npos ? raw.size() : end));
}

std::vector<std::string> header_values(std::string_view headers, std::string_view name) {
  std::vector<std::string> out;
  std::string want = lower_ascii(name);
  std::string cur;
  bool in = false;
  auto flush = [&] {
    if (in) out.push_back(trim(cur));
    in = false;
    cur.clear();
  };
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t nl = headers.find('\n', pos);
    std::string_view line = headers.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? headers.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (in) cur += " " + trim(line);
      continue;
    }
    flush();
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (lower_ascii(trim(line.substr(0, colon))) == want) {
      in = true;
      cur = std::string(line.substr(colon + 1));
    }
  }
  flush();
  return out;
}

MessageFacts message_facts(const ParsedMessage& p, std::string_view raw) {
  MessageFacts f;
  f.from = address_texts(p.from);
  f.to = address_texts(p.to);
  f.cc = address_texts(p.cc);
  f.reply = address_texts(p.reply_to);
  f.subject = cut(p.subject);
  f.body = cut(!p.text.empty() ? p.text : html_to_text(p.html));
  f.headers = header_block(raw);
  f.list = p.list_id.value_or("");
  return f;
}

const std::vector<std::string>& condition_fields() {
  static const std::vector<std::string> v = {"from", "to", "tocc", "subject", "body", "headers", "reply", "list"};
  return v;
}

const std::vector<std::string>& condition_ops() {
  static const std::vector<std::string> v = {"contains", "not_contains", "is", "begins", "not_begins",
                                             "ends", "not_ends", "regex", "not_regex"};
  return v;
}

bool is_regex_op(const std::string& op) { return op == "regex" || op == "not_regex"; }

std::optional<std::string> regex_problem(const std::string& pattern) {
  RE2 re(pattern, regex_options());
  if (re.ok()) return std::nullopt;
  return re.error();
}

bool condition_holds(const Condition& c, const MessageFacts& f) {
  std::vector<std::string> texts = field_texts(c.field, f);
  std::string op = positive(c.op);
  bool negated = op != c.op;
  bool any = false;
  if (op == "regex") {
    // A pattern that does not compile (saved before the bounds, or too large) matches
    // nothing; its negation then holds, as it would for any other non-match.
    RE2 re(c.value, regex_options());
    if (re.ok())
      for (auto& t : texts) any = any || RE2::PartialMatch(t, re);
  } else {
    for (auto& t : texts) any = any || plain_holds(op, t, c.value);
  }
  return negated ? !any : any;
}

bool conditions_hold(const std::vector<Condition>& conds, const std::string& join, const MessageFacts& f) {
  if (conds.empty()) return false;
  if (join == "or") return std::any_of(conds.begin(), conds.end(), [&](auto& c) { return condition_holds(c, f); });
  return std::all_of(conds.begin(), conds.end(), [&](auto& c) { return condition_holds(c, f); });
}

}  // namespace ov
