#include "quarantine/quarantine.h"

#include "mail/mailbox.h"
#include "mail/sanitize.h"
#include "rules/match.h"
#include "storage/settings.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"
#include "util/json_limits.h"

namespace ov {

namespace {

ApiError item_gone() {
  return ApiError(404, "not_found", "Bu posta artık karantinada değil.", "This message is no longer in the quarantine.");
}

// Outgoing mail held for a limit can go once the limit allows; the other refusals stand.
bool outgoing_releasable(const std::string& reason) {
  return reason == "EMAIL_LIMIT_EXCEEDED" || reason == "DOMAIN_LIMIT_EXCEEDED";
}

bool releasable(const std::string& risk, const json& reasons) {
  for (auto& r : reasons)
    if (r == "virus") return false;
  return risk != "high";
}

std::string from_name_field(const std::string& name, const std::string& addr) {
  if (name.empty()) return addr;
  return "\"" + name + "\" <" + addr + ">";
}

void purge_old(Conn& c, const std::string& account_id, int64_t now_ms) {
  c.prepare("DELETE FROM quarantine WHERE account_id = ? AND created_at < ?").args(account_id, now_ms - kQuarantineKeepMs).run();
}

}  // namespace

constexpr const char* kBadHostsKey = "link_check.hosts";

std::vector<BadHost> known_bad_hosts(Conn& c) {
  json list = setting_get(c, kBadHostsKey, nullptr);
  std::vector<BadHost> out;
  if (!list.is_array()) {
    for (auto& d : default_bad_domains()) out.push_back({d, std::nullopt});
    return out;
  }
  for (auto& e : list) {
    if (!e.is_object() || !e.contains("host") || !e["host"].is_string()) continue;
    BadHost h{lower_ascii(e["host"].get<std::string>()), std::nullopt};
    if (e.contains("category") && e["category"].is_string()) h.category = e["category"].get<std::string>();
    out.push_back(std::move(h));
  }
  return out;
}

void set_known_bad_hosts(Conn& c, const std::vector<BadHost>& hosts) {
  json list = json::array();
  for (auto& h : hosts) {
    json e = {{"host", h.host}};
    if (h.category) e["category"] = *h.category;
    list.push_back(std::move(e));
  }
  setting_put(c, kBadHostsKey, list);
}

std::optional<BadHost> bad_host_covering(Conn& c, const std::string& host) {
  for (auto& h : known_bad_hosts(c))
    if (host_within(host, h.host)) return h;
  return std::nullopt;
}

Verdict classify_for(Conn& c, const std::string& account_id, const ParsedMessage& p, const std::string& raw) {
  std::string from = p.from.empty() ? "" : p.from.front().address;
  std::vector<AttachmentContent> atts = attachment_contents(raw);
  std::string headers = header_block(raw);
  std::vector<std::string> bad_domains;
  for (auto& h : known_bad_hosts(c)) bad_domains.push_back(std::move(h.host));
  ClassifyInput in{p, headers, atts, false, false, {}};
  in.sender_trusted = !from.empty() && sender_listed(c, account_id, "trusted", from);
  in.sender_blocked = !from.empty() && sender_listed(c, account_id, "blocked", from);
  in.bad_domains = std::move(bad_domains);
  return classify(in);
}

std::string hold_incoming(Conn& c, const std::string& account_id, const ParsedMessage& p, const std::string& raw,
                          const Verdict& v, int64_t now_ms) {
  purge_old(c, account_id, now_ms);
  std::string qid = "q" + random_alnum(24);
  std::string name = p.from.empty() ? "" : p.from.front().name;
  std::string addr = p.from.empty() ? "" : lower_ascii(p.from.front().address);
  c.prepare("INSERT INTO quarantine(qid, account_id, subject, from_addr, from_name, reasons, risk, virus_name, raw, created_at) "
            "VALUES (?,?,?,?,?,?,?,?,?,?)")
      .args(qid, account_id, p.subject, addr, from_name_field(name, addr), json(v.reasons).dump(), v.risk, v.virus_name,
            std::string_view(raw), now_ms)
      .run();
  return qid;
}

json quarantine_page(Conn& c, const std::string& account_id, const std::string& dir, int64_t offset, int64_t now_ms) {
  json items = json::array();
  int64_t total = 0;
  int64_t since = now_ms - kQuarantineKeepMs;
  if (dir == "incoming") {
    auto n = c.prepare("SELECT COUNT(*) FROM quarantine WHERE account_id = ? AND created_at >= ?");
    n.args(account_id, since);
    n.step();
    total = n.i64(0);
    auto s = c.prepare("SELECT id, qid, subject, from_addr, from_name, reasons, risk, virus_name, seen, created_at "
                       "FROM quarantine WHERE account_id = ? AND created_at >= ? ORDER BY created_at DESC, id DESC "
                       "LIMIT ? OFFSET ?");
    s.args(account_id, since, static_cast<int64_t>(kQuarantinePageSize), offset);
    while (s.step()) {
      json reasons = stored_array(s.text(5));
      std::string risk = s.text(6);
      bool virus = !s.is_null(7);
      json it = {{"mail_id", s.i64(0)},   {"qid", s.text(1)},        {"subject", s.text(2)},
                 {"from", s.text(3)},     {"from_name", s.text(4)},  {"time", s.i64(9) / 1000},
                 {"reasons", reasons},    {"risk", risk},            {"seen", s.i64(8) != 0},
                 {"can_delete", true},    {"can_release", releasable(risk, reasons)}};
      if (virus) it["type"] = "virus", it["virus_name"] = s.text(7);
      items.push_back(it);
    }
  } else if (dir == "outgoing") {
    auto n = c.prepare("SELECT COUNT(*) FROM outgoing_held WHERE account_id = ? AND created_at >= ?");
    n.args(account_id, since);
    n.step();
    total = n.i64(0);
    auto s = c.prepare("SELECT h.id, h.qid, h.subject, h.reason, h.recipients, h.created_at, a.email, a.display_name "
                       "FROM outgoing_held h JOIN accounts a ON a.id = h.account_id WHERE h.account_id = ? AND h.created_at >= ? "
                       "ORDER BY h.created_at DESC, h.id DESC LIMIT ? OFFSET ?");
    s.args(account_id, since, static_cast<int64_t>(kQuarantinePageSize), offset);
    while (s.step()) {
      json to = stored_array(s.text(4));
      std::string reason = s.text(3);
      bool has_qid = !s.is_null(1);
      json it = {{"mail_id", s.i64(0)},
                 {"qid", has_qid ? json(s.text(1)) : json(nullptr)},
                 {"subject", s.text(2)},
                 {"from", s.text(6)},
                 {"from_name", from_name_field(s.text(7), s.text(6))},
                 {"to", to.empty() ? json("") : to[0]},
                 {"time", s.i64(5) / 1000},
                 {"reason", reason},
                 {"reasons", json::array()},
                 {"seen", true},
                 {"can_delete", false},
                 {"can_release", has_qid && outgoing_releasable(reason)}};
      if (reason == "VIRUS") it["type"] = "virus";
      items.push_back(it);
    }
  } else {
    throw ApiError(404, "not_found", "Bilinmeyen karantina yönü.", "Unknown quarantine direction.");
  }
  int64_t next = offset + static_cast<int64_t>(items.size());
  return {{"quarantines", items},
          {"pagination", {{"has_next", next < total}, {"next_offset", next < total ? json(next) : json(nullptr)},
                          {"total_records", total}}}};
}

std::string quarantine_html(Conn& c, const std::string& account_id, const std::string& qid) {
  std::string raw;
  if (is_outgoing_qid(qid)) {
    auto s = c.prepare("SELECT raw FROM outgoing_held WHERE account_id = ? AND qid = ?");
    s.args(account_id, qid);
    if (!s.step()) throw item_gone();
    raw = s.text(0);
  } else {
    auto s = c.prepare("SELECT raw FROM quarantine WHERE account_id = ? AND qid = ?");
    s.args(account_id, qid);
    if (!s.step()) throw item_gone();
    raw = s.text(0);
    c.prepare("UPDATE quarantine SET seen = 1 WHERE account_id = ? AND qid = ?").args(account_id, qid).run();
  }
  auto p = parse_message(raw);
  if (!p) return "";
  std::string html;
  if (!p->html.empty()) html = sanitize_html(p->html).html;
  else html = "<pre style=\"white-space:pre-wrap;font:inherit\">" + escape_html(p->text) + "</pre>";
  // Links in a held message lead nowhere: the address stays readable in the title only.
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size();) {
    if (html.compare(i, 6, " href=") == 0) {
      out += " title=";
      i += 6;
    } else {
      out += html[i++];
    }
  }
  return out;
}

Stored release_incoming(Conn& c, const std::string& account_id, const std::string& qid) {
  auto s = c.prepare("SELECT id, raw, risk, reasons FROM quarantine WHERE account_id = ? AND qid = ?");
  s.args(account_id, qid);
  if (!s.step()) throw item_gone();
  int64_t id = s.i64(0);
  std::string raw = s.text(1);
  if (!releasable(s.text(2), stored_array(s.text(3))))
    throw ApiError(403, "not_releasable", "Yüksek riskli posta serbest bırakılamaz.", "High-risk mail cannot be released.");
  // The user chose this message: it goes to the inbox as it is, past the rules and filters.
  StoreOptions opt;
  opt.folder = "inbox";
  Stored st = store_message(c, account_id, raw, opt);
  c.prepare("DELETE FROM quarantine WHERE id = ?").args(id).run();
  return st;
}

bool is_outgoing_qid(const std::string& qid) { return !qid.empty() && qid[0] == 'o'; }

HeldOutgoing take_outgoing(Conn& c, const std::string& account_id, const std::string& qid) {
  auto s = c.prepare("SELECT id, reason, subject, raw, recipients FROM outgoing_held WHERE account_id = ? AND qid = ?");
  s.args(account_id, qid);
  if (!s.step()) throw item_gone();
  HeldOutgoing h{s.i64(0), s.text(1), s.text(2), s.text(3), {}};
  for (auto& r : stored_array(s.text(4)))
    if (r.is_string()) h.recipients.push_back(r.get<std::string>());
  if (!outgoing_releasable(h.reason))
    throw ApiError(403, "not_releasable", "Bu posta serbest bırakılamaz.", "This message cannot be released.");
  c.prepare("DELETE FROM outgoing_held WHERE id = ?").args(h.id).run();
  return h;
}

DeleteResult delete_incoming(Conn& c, const std::string& account_id, const std::vector<json>& mail_ids) {
  DeleteResult r;
  for (auto& id : mail_ids) {
    bool ok = false;
    if (id.is_number_integer()) {
      c.prepare("DELETE FROM quarantine WHERE account_id = ? AND id = ?").args(account_id, id.get<int64_t>()).run();
      ok = c.changes() > 0;
    }
    (ok ? r.deleted : r.failed).push_back(id);
  }
  return r;
}

std::string without_bcc(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  size_t lf = raw.find("\n\n");
  if (lf != std::string::npos && (end == std::string::npos || lf < end)) end = lf;
  if (end == std::string::npos) return raw;
  // Header lines each end at their '\n'; the blank line and the body follow unchanged.
  std::string out;
  bool skipping = false;
  size_t pos = 0;
  while (pos <= end) {
    size_t nl = raw.find('\n', pos);
    std::string_view line(raw.data() + pos, nl - pos);
    bool cont = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (!cont) skipping = lower_ascii(line.substr(0, 4)) == "bcc:";
    if (!skipping) out.append(raw, pos, nl + 1 - pos);
    pos = nl + 1;
  }
  out.append(raw, pos, std::string::npos);
  return out;
}

}  // namespace ov
