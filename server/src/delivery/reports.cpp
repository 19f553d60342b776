#include "delivery/reports.h"

#include <vector>

#include "delivery/classify.h"
#include "mail/mailbox.h"
#include "mail/mime.h"
#include "util/text.h"

namespace ov {

namespace {

using json = nlohmann::json;

// The body of the first part whose Content-Type is `type` (case-insensitive), up to the next
// boundary line; nothing when the message has no such part.
std::optional<std::string> part_body(const std::string& raw, const std::string& type) {
  std::string low = lower_ascii(std::string_view(raw).substr(0, std::min(raw.size(), size_t(4) << 20)));
  size_t at = 0;
  for (;;) {
    at = low.find("content-type:", at);
    if (at == std::string::npos) return std::nullopt;
    size_t v = at + 13;
    while (v < low.size() && (low[v] == ' ' || low[v] == '\t')) ++v;
    bool line_start = at == 0 || low[at - 1] == '\n';
    if (line_start && low.compare(v, type.size(), type) == 0) break;
    at = v;
  }
  size_t body = low.find("\n\n", at), crlf = low.find("\r\n\r\n", at);
  if (crlf != std::string::npos && (body == std::string::npos || crlf < body)) body = crlf + 4;
  else if (body != std::string::npos) body += 2;
  else return std::nullopt;
  size_t end = body;
  for (;;) {
    size_t nl = raw.find('\n', end);
    if (nl == std::string::npos) {
      end = raw.size();
      break;
    }
    if (raw.compare(nl + 1, 2, "--") == 0) {
      end = nl + 1;
      break;
    }
    end = nl + 1;
  }
  return raw.substr(body, end - body);
}

struct Field {
  std::string name, value;  // name in lower case
};
// Header-like groups separated by empty lines, continuation lines joined.
std::vector<std::vector<Field>> field_groups(const std::string& text) {
  std::vector<std::vector<Field>> groups(1);
  for (auto& line0 : split(text, '\n')) {
    std::string line = line0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim(line).empty()) {
      if (!groups.back().empty()) groups.emplace_back();
      continue;
    }
    if ((line[0] == ' ' || line[0] == '\t') && !groups.back().empty()) {
      groups.back().back().value += " " + trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    groups.back().push_back({lower_ascii(trim(line.substr(0, colon))), trim(line.substr(colon + 1))});
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

std::string field(const std::vector<Field>& g, const char* name) {
  for (auto& f : g)
    if (f.name == name) return f.value;
  return "";
}

// "rfc822; a@b" -> "a@b"; "dns; mx.example" -> "mx.example".
std::string typed_value(const std::string& v) {
  size_t semi = v.find(';');
  std::string s = trim(semi == std::string::npos ? v : v.substr(semi + 1));
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

std::optional<json> parse_delivery_report(const std::string& raw) {
  auto status = part_body(raw, "message/delivery-status");
  if (!status) return std::nullopt;
  auto groups = field_groups(*status);
  json recipients = json::array();
  bool all_failed = true, any_delayed = false, all_delivered = true;
  for (size_t i = 1; i < groups.size(); ++i) {
    auto& g = groups[i];
    std::string final_rcpt = typed_value(field(g, "final-recipient"));
    if (final_rcpt.empty()) final_rcpt = typed_value(field(g, "original-recipient"));
    if (final_rcpt.empty()) continue;
    std::string action = lower_ascii(field(g, "action"));
    std::string st = field(g, "status");
    std::string diag = typed_value(field(g, "diagnostic-code"));
    std::string mta = typed_value(field(g, "remote-mta"));
    std::string retry = field(g, "will-retry-until");
    json r = {{"address", final_rcpt}, {"action", action}, {"diagnostic", diag.empty() ? json(nullptr) : json(diag)},
              {"remoteMta", mta.empty() ? json(nullptr) : json(mta)}, {"retryUntil", nullptr}, {"reason", nullptr}};
    if (action == "failed" || action == "delayed") r["reason"] = report_reason(st, diag);
    if (!retry.empty()) {
      auto p = parse_message("Date: " + retry + "\r\n\r\n");
      if (p && p->date_ms) r["retryUntil"] = iso_time(*p->date_ms);
    }
    all_failed = all_failed && action == "failed";
    all_delivered = all_delivered && action == "delivered";
    any_delayed = any_delayed || action == "delayed";
    recipients.push_back(std::move(r));
  }
  std::string outcome = recipients.empty() ? "other"
                        : all_failed       ? "failed"
                        : any_delayed      ? "delayed"
                        : all_delivered    ? "delivered"
                                           : "other";
  json original = nullptr;
  auto headers = part_body(raw, "text/rfc822-headers");
  if (!headers) headers = part_body(raw, "message/rfc822");
  if (headers) {
    auto p = parse_message(*headers + "\r\n");
    if (p && (!p->subject.empty() || p->date_ms))
      original = {{"subject", p->subject}, {"date", p->date_ms ? json(iso_time(*p->date_ms)) : json(nullptr)}};
    if (p && !p->message_id.empty()) {
      if (!original.is_object()) original = {{"subject", ""}, {"date", nullptr}};
      original["messageId"] = p->message_id;
    }
  }
  return json{{"outcome", outcome}, {"recipients", recipients}, {"original", original}};
}

std::optional<ReadReport> parse_read_report(const std::string& raw) {
  auto body = part_body(raw, "message/disposition-notification");
  if (!body) return std::nullopt;
  auto groups = field_groups(*body);
  ReadReport r;
  for (auto& g : groups) {
    if (r.original_message_id.empty()) r.original_message_id = typed_value(field(g, "original-message-id"));
    if (r.recipient.empty()) r.recipient = lower_ascii(typed_value(field(g, "final-recipient")));
    if (r.disposition.empty()) {
      std::string d = field(g, "disposition");
      size_t semi = d.find(';');
      r.disposition = lower_ascii(trim(semi == std::string::npos ? d : d.substr(semi + 1)));
    }
  }
  if (r.original_message_id.empty()) return std::nullopt;
  return r;
}

}  // namespace ov
