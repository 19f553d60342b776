#include "rules/rules.h"

#include <algorithm>
#include <set>

#include "mail/mailbox.h"
#include "mail/store.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError rule_not_found() { return ApiError(404, "not_found", "Kural bulunamadı.", "Rule not found."); }

std::string str_field(const json& j, const char* key, size_t max_chars, bool required = true) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (!required) return "";
    throw bad_input(std::string("'") + key + "' alanı gerekli.", std::string("'") + key + "' is required.");
  }
  if (!it->is_string())
    throw bad_input(std::string("'") + key + "' alanı metin olmalı.", std::string("'") + key + "' must be a string.");
  auto s = it->get<std::string>();
  if (utf8_length(s) > max_chars)
    throw bad_input(std::string("'") + key + "' alanı en çok " + std::to_string(max_chars) + " karakter olabilir.",
                      std::string("'") + key + "' can be at most " + std::to_string(max_chars) + " characters.");
  return s;
}

bool valid_forward(const std::string& a) {
  if (a.find_first_of(" \t\r\n") != std::string::npos) return false;
  auto at = a.find('@');
  if (at == std::string::npos || at == 0) return false;
  auto dot = a.rfind('.');
  return dot != std::string::npos && dot > at + 1 && a.size() - dot - 1 >= 2;
}

Condition parse_condition(const json& j, const RuleLimits& lim, bool contains_only) {
  if (!j.is_object()) throw bad_input("Her koşul bir nesne olmalı.", "Every condition must be an object.");
  Condition c;
  c.field = str_field(j, "field", 20);
  c.op = contains_only ? "contains" : str_field(j, "op", 20);
  c.value = str_field(j, "value", static_cast<size_t>(lim.value));
  auto& fields = condition_fields();
  auto& ops = condition_ops();
  if (std::find(fields.begin(), fields.end(), c.field) == fields.end())
    throw bad_input("Bilinmeyen koşul alanı: " + c.field, "Unknown condition field: " + c.field);
  if (std::find(ops.begin(), ops.end(), c.op) == ops.end())
    throw bad_input("Bilinmeyen karşılaştırma: " + c.op, "Unknown comparison: " + c.op);
  if (trim(c.value).empty()) throw bad_input("Koşulun değeri boş olamaz.", "A condition needs a value.");
  if (has_control_chars(c.value))
    throw bad_input("Koşulun değeri denetim karakteri içeremez.", "A condition value cannot contain control characters.");
  if (is_regex_op(c.op) && regex_problem(c.value))
    throw ApiError(400, "bad_regex", "Düzenli ifade geçersiz: " + c.value, "Invalid regular expression: " + c.value);
  return c;
}

std::string join_of(const json& j) {
  std::string join = j.contains("join") && !j["join"].is_null() ? str_field(j, "join", 3) : "and";
  if (join != "and" && join != "or") throw bad_input("'join' and ya da or olmalı.", "'join' must be and or or.");
  return join;
}

Filter filter_row(Stmt& s) {
  Filter f;
  f.name = s.text(0);
  f.enabled = s.i64(1) != 0;
  f.join = s.text(2);
  for (auto& c : json::parse(s.text(3))) f.conds.push_back({c.value("field", ""), c.value("op", ""), c.value("value", "")});
  for (auto& a : json::parse(s.text(4))) f.actions.push_back({a.value("type", ""), a.value("folder", ""), a.value("to", "")});
  f.editable = s.i64(5) != 0;
  f.note = s.opt_text(6);
  return f;
}

json conds_json(const std::vector<Condition>& v) {
  json out = json::array();
  for (auto& c : v) out.push_back({{"field", c.field}, {"op", c.op}, {"value", c.value}});
  return out;
}

json actions_json(const std::vector<RuleAction>& v) {
  json out = json::array();
  for (auto& a : v) {
    json x = {{"type", a.type}};
    if (a.type == "move") x["folder"] = a.folder;
    if (a.type == "forward") x["to"] = a.to;
    out.push_back(x);
  }
  return out;
}

void require_writable(const Account& a) {
  if (a.filters_blocked)
    throw ApiError(403, "filters_blocked", "Bu hesapta kural ve yönlendirme oluşturma kapalı.",
                   "Creating rules and forwards is switched off for this account.");
}

void check_unique(Conn& c, const std::string& account_id, const std::string& name, const std::string& except = "") {
  auto s = c.prepare("SELECT name FROM filters WHERE account_id = ? AND name = ? COLLATE NOCASE");
  s.args(account_id, name);
  if (s.step() && lower_ascii(s.text(0)) != lower_ascii(except))
    throw ApiError(409, "exists", "Bu adla bir kural zaten var.", "A rule with this name already exists.");
}

// A stored move target is the folder's path; the inbox is written INBOX.
std::string move_target(Conn& c, const std::string& account_id, const std::string& folder) {
  auto f = find_folder(c, account_id, folder);
  if (!f) throw ApiError(404, "not_found", "Kuralın taşıyacağı klasör bulunamadı: " + folder, "The rule's target folder was not found: " + folder);
  if (f->role == "drafts") throw bad_input("Kural Taslaklar klasörüne taşıyamaz.", "A rule cannot move mail into Drafts.");
  return f->role == "inbox" ? "INBOX" : f->path;
}

}  // namespace

RuleLimits rule_limits(Conn& c) {
  RuleLimits l;
  json j = setting_get(c, "rule_limits", json::object());
  if (j.is_object()) {
    l.filters = j.value("filters", l.filters);
    l.rules = j.value("rules", l.rules);
    l.actions = j.value("actions", l.actions);
    l.name = j.value("name", l.name);
    l.value = j.value("value", l.value);
  }
  return l;
}

Filter parse_filter(Conn& c, const std::string& account_id, const json& j, const RuleLimits& lim) {
  if (!j.is_object()) throw bad_input("'filter' bir nesne olmalı.", "'filter' must be an object.");
  Filter f;
  f.name = trim(str_field(j, "name", static_cast<size_t>(lim.name)));
  if (f.name.empty()) throw bad_input("Kural adı boş olamaz.", "A rule needs a name.");
  if (has_control_chars(f.name)) throw bad_input("Kural adı denetim karakteri içeremez.", "A rule name cannot contain control characters.");
  if (j.contains("enabled") && !j["enabled"].is_null()) {
    if (!j["enabled"].is_boolean()) throw bad_input("'enabled' true ya da false olmalı.", "'enabled' must be true or false.");
    f.enabled = j["enabled"].get<bool>();
  }
  f.join = join_of(j);
  if (!j.contains("rules") || !j["rules"].is_array() || j["rules"].empty())
    throw bad_input("Kuralın en az bir koşulu olmalı.", "A rule needs at least one condition.");
  if (static_cast<int>(j["rules"].size()) > lim.rules)
    throw bad_input("Bir kuralın en çok " + std::to_string(lim.rules) + " koşulu olabilir.",
                      "A rule can have at most " + std::to_string(lim.rules) + " conditions.");
  for (auto& r : j["rules"]) f.conds.push_back(parse_condition(r, lim, false));
  if (!j.contains("actions") || !j["actions"].is_array() || j["actions"].empty())
    throw bad_input("Kuralın en az bir işlemi olmalı.", "A rule needs at least one action.");
  if (static_cast<int>(j["actions"].size()) > lim.actions)
    throw bad_input("Bir kuralın en çok " + std::to_string(lim.actions) + " işlemi olabilir.",
                      "A rule can have at most " + std::to_string(lim.actions) + " actions.");
  std::set<std::string> seen_forwards;
  const json& acts = j["actions"];
  for (size_t i = 0; i < acts.size(); ++i) {
    if (!acts[i].is_object()) throw bad_input("Her işlem bir nesne olmalı.", "Every action must be an object.");
    RuleAction a;
    a.type = str_field(acts[i], "type", 20);
    if (a.type == "move") {
      a.folder = move_target(c, account_id, str_field(acts[i], "folder", kMaxFolderPathBytes));
    } else if (a.type == "forward") {
      a.to = lower_ascii(trim(str_field(acts[i], "to", 254)));
      if (!valid_forward(a.to)) throw bad_input("Geçersiz yönlendirme adresi: " + a.to, "Invalid forwarding address: " + a.to);
      if (!seen_forwards.insert(a.to).second) continue;
    } else if (a.type == "stop") {
      if (i + 1 != acts.size()) throw bad_input("'stop' işlemi en sonda olmalı.", "The 'stop' action must come last.");
    } else if (a.type != "discard") {
      throw bad_input("Bilinmeyen işlem: " + a.type, "Unknown action: " + a.type);
    }
    f.actions.push_back(a);
  }
  return f;
}

json filter_json(const Filter& f) {
  json j = {{"name", f.name}, {"enabled", f.enabled}, {"join", f.join}, {"rules", conds_json(f.conds)},
            {"actions", actions_json(f.actions)}, {"editable", f.editable}};
  if (f.note) j["note"] = *f.note;
  return j;
}

std::vector<Filter> list_filters(Conn& c, const std::string& account_id) {
  std::vector<Filter> out;
  auto s = c.prepare("SELECT name, enabled, join_op, rules_json, actions_json, editable, note FROM filters "
                     "WHERE account_id = ? ORDER BY position, created_at LIMIT 1000");
  s.args(account_id);
  while (s.step()) out.push_back(filter_row(s));
  return out;
}

std::optional<Filter> find_filter(Conn& c, const std::string& account_id, const std::string& name) {
  auto s = c.prepare("SELECT name, enabled, join_op, rules_json, actions_json, editable, note FROM filters "
                     "WHERE account_id = ? AND name = ? COLLATE NOCASE");
  s.args(account_id, name);
  if (!s.step()) return std::nullopt;
  return filter_row(s);
}

json filters_response(Conn& c, const Account& a) {
  RuleLimits l = rule_limits(c);
  json list = json::array();
  for (auto& f : list_filters(c, a.id)) list.push_back(filter_json(f));
  json limits = {{"rules", l.rules}, {"actions", l.actions}, {"name", l.name}, {"value", l.value}};
  if (l.filters > 0) limits["filters"] = l.filters;
  return {{"supported", true}, {"writable", !a.filters_blocked}, {"filters", list}, {"limits", limits}};
}

std::vector<std::string> added_forwards(const std::optional<Filter>& before, const Filter& next) {
  std::set<std::string> had;
  if (before)
    for (auto& a : before->actions)
      if (a.type == "forward") had.insert(lower_ascii(trim(a.to)));
  std::vector<std::string> out;
  for (auto& a : next.actions)
    if (a.type == "forward" && !had.count(lower_ascii(trim(a.to)))) out.push_back(a.to);
  return out;
}

void create_filter(Conn& c, const Account& a, const Filter& f) {
  require_writable(a);
  RuleLimits l = rule_limits(c);
  auto n = c.prepare("SELECT COUNT(*), COALESCE(MAX(position), 0) FROM filters WHERE account_id = ?");
  n.args(a.id);
  n.step();
  if (l.filters > 0 && n.i64(0) >= l.filters)
    throw ApiError(409, "limit", "En çok " + std::to_string(l.filters) + " kural oluşturabilirsiniz.",
                   "You can create at most " + std::to_string(l.filters) + " rules.");
  int64_t pos = n.i64(1) + 1;
  check_unique(c, a.id, f.name);
  // A rule another feature files mail by (not one the user wrote) comes with editable false and a note.
  c.prepare("INSERT INTO filters(account_id, name, position, enabled, join_op, rules_json, actions_json, editable, note, "
            "created_at) VALUES (?,?,?,?,?,?,?,?,?,?)")
      .args(a.id, f.name, pos, f.enabled, f.join, conds_json(f.conds).dump(), actions_json(f.actions).dump(), f.editable,
            f.note, server_clock().now_ms())
      .run();
}

void update_filter(Conn& c, const Account& a, const std::string& original_name, const Filter& f) {
  require_writable(a);
  auto old = find_filter(c, a.id, original_name);
  if (!old) throw rule_not_found();
  if (!old->editable)
    throw ApiError(403, "not_editable", "Bu kural burada düzenlenemez.", "This rule cannot be edited here.");
  check_unique(c, a.id, f.name, old->name);
  c.prepare("UPDATE filters SET name = ?, enabled = ?, join_op = ?, rules_json = ?, actions_json = ? "
            "WHERE account_id = ? AND name = ? COLLATE NOCASE")
      .args(f.name, f.enabled, f.join, conds_json(f.conds).dump(), actions_json(f.actions).dump(), a.id, old->name)
      .run();
}

void delete_filter(Conn& c, const std::string& account_id, const std::string& name) {
  c.prepare("DELETE FROM filters WHERE account_id = ? AND name = ? COLLATE NOCASE").args(account_id, name).run();
  if (c.changes() == 0) throw rule_not_found();
}

void set_filter_enabled(Conn& c, const std::string& account_id, const std::string& name, bool on) {
  c.prepare("UPDATE filters SET enabled = ? WHERE account_id = ? AND name = ? COLLATE NOCASE").args(on, account_id, name).run();
  if (c.changes() == 0) throw rule_not_found();
}

void set_filter_order(Conn& c, const std::string& account_id, const std::vector<std::string>& names) {
  auto have = list_filters(c, account_id);
  std::set<std::string> want, got;
  for (auto& f : have) want.insert(lower_ascii(f.name));
  for (auto& n : names) got.insert(lower_ascii(n));
  if (want != got || names.size() != have.size())
    throw ApiError(409, "order_changed", "Kural listesi bu arada değişti. Lütfen sayfayı yenileyin.",
                   "The rule list changed in the meantime. Please reload it.");
  int64_t pos = 1;
  for (auto& n : names)
    c.prepare("UPDATE filters SET position = ? WHERE account_id = ? AND name = ? COLLATE NOCASE").args(pos++, account_id, n).run();
}

void repath_rule_folders(Conn& c, const std::string& account_id, const std::string& from, const std::string& to) {
  for (auto& f : list_filters(c, account_id)) {
    bool changed = false;
    for (auto& a : f.actions) {
      if (a.type != "move") continue;
      if (a.folder == from) a.folder = to, changed = true;
      else if (a.folder.rfind(from + ".", 0) == 0) a.folder = to + a.folder.substr(from.size()), changed = true;
    }
    if (changed)
      c.prepare("UPDATE filters SET actions_json = ? WHERE account_id = ? AND name = ?")
          .args(actions_json(f.actions).dump(), account_id, f.name)
          .run();
  }
}

RuleOutcome evaluate_rules(const std::vector<Filter>& filters, const MessageFacts& facts) {
  RuleOutcome out;
  for (auto& f : filters) {
    if (!f.enabled || !conditions_hold(f.conds, f.join, facts)) continue;
    out.matched.push_back(f.name);
    bool stop = false;
    for (auto& a : f.actions) {
      if (a.type == "move") out.folder = a.folder, out.discard = false;
      else if (a.type == "discard") out.discard = true;
      else if (a.type == "forward") {
        if (std::find(out.forwards.begin(), out.forwards.end(), a.to) == out.forwards.end()) out.forwards.push_back(a.to);
      } else if (a.type == "stop") stop = true;
    }
    if (stop) break;
  }
  return out;
}

RuleOutcome run_rules(Conn& c, const std::string& account_id, const MessageFacts& facts) {
  return evaluate_rules(list_filters(c, account_id), facts);
}

// ---- apply-now ------------------------------------------------------------------------------

ApplyNow parse_apply_now(const json& body, const RuleLimits& lim) {
  ApplyNow a;
  a.folder = str_field(body, "folder", 1000);
  a.join = join_of(body);
  if (!body.contains("conds") || !body["conds"].is_array() || body["conds"].empty())
    throw bad_input("En az bir koşul gerekli.", "At least one condition is required.");
  if (static_cast<int>(body["conds"].size()) > lim.rules)
    throw bad_input("En çok " + std::to_string(lim.rules) + " koşul olabilir.",
                      "At most " + std::to_string(lim.rules) + " conditions are allowed.");
  for (auto& c : body["conds"]) a.conds.push_back(parse_condition(c, lim, true));
  return a;
}

namespace {

std::vector<std::string> json_address_texts(const std::string& text) {
  std::vector<std::string> out;
  json j = json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  for (auto& a : j) {
    std::string name = a.value("name", ""), addr = a.value("address", "");
    out.push_back(name.empty() ? addr : name + " <" + addr + ">");
  }
  return out;
}

// The uids (newest first) of the folder's messages that the conditions match. Facts come
// from the stored columns; the header block is read from the raw message only when a
// condition asks for it.
std::vector<int64_t> apply_now_matches(Conn& c, const std::string& account_id, const ApplyNow& a, Folder& f) {
  f = require_folder(c, account_id, a.folder);
  bool need_headers = std::any_of(a.conds.begin(), a.conds.end(), [](auto& x) { return x.field == "headers"; });
  auto s = c.prepare("SELECT m.uid, m.from_name, m.from_addr, m.to_json, m.cc_json, m.reply_to_json, m.subject, "
                     "COALESCE(b.text_body, ''), COALESCE(b.html_body, ''), COALESCE(m.list_id, ''), m.id FROM messages m "
                     "LEFT JOIN message_bodies b ON b.message_pk = m.id WHERE m.folder_id = ? "
                     "ORDER BY m.date_ms DESC, m.uid DESC LIMIT 100000");
  s.args(f.id);
  std::vector<int64_t> out;
  while (s.step()) {
    MessageFacts facts;
    std::string name = s.text(1), addr = s.text(2);
    facts.from = {name.empty() ? addr : name + " <" + addr + ">"};
    facts.to = json_address_texts(s.text(3));
    facts.cc = json_address_texts(s.text(4));
    facts.reply = json_address_texts(s.text(5));
    facts.subject = s.text(6);
    std::string text = s.text(7);
    facts.body = utf8_truncate(text.empty() ? html_to_text(s.text(8)) : text, kMaxMatchedBytes);
    facts.list = s.text(9);
    if (need_headers) {
      auto r = c.prepare("SELECT raw FROM message_raw WHERE message_pk = ?");
      r.args(s.i64(10));
      if (r.step()) facts.headers = header_block(r.text(0));
    }
    if (conditions_hold(a.conds, a.join, facts)) out.push_back(s.i64(0));
  }
  return out;
}

}  // namespace

int64_t apply_now_count(Conn& c, const std::string& account_id, const ApplyNow& a) {
  Folder f;
  return static_cast<int64_t>(apply_now_matches(c, account_id, a, f).size());
}

int64_t apply_now_run(Conn& c, const std::string& account_id, const ApplyNow& a, const std::string& to) {
  Folder f;
  auto uids = apply_now_matches(c, account_id, a, f);
  if (uids.size() > static_cast<size_t>(kApplyNowMoveLimit)) uids.resize(kApplyNowMoveLimit);
  Folder target = require_folder(c, account_id, to);
  if (target.id == f.id || uids.empty()) return 0;
  std::sort(uids.begin(), uids.end());
  return move_messages(c, account_id, f, uids, target);
}

}  // namespace ov
