#include "delivery/classify.h"

#include <cctype>
#include <initializer_list>

#include "util/text.h"

namespace ov {

namespace {

bool has_any(const std::string& hay, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (hay.find(w) != std::string::npos) return true;
  return false;
}

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

std::string enhanced_code(const std::string& reply) {
  // "550 5.1.1 <x>: ..." or "550-5.1.1 ..."; several lines repeat the code.
  for (size_t i = 0; i + 4 < reply.size(); ++i) {
    if (!(reply[i] == '2' || reply[i] == '4' || reply[i] == '5') || reply[i + 1] != '.') continue;
    if (i > 0 && !std::isspace(static_cast<unsigned char>(reply[i - 1])) && reply[i - 1] != '-') continue;
    size_t j = i + 2, k;
    for (k = j; k < reply.size() && std::isdigit(static_cast<unsigned char>(reply[k])); ++k) {}
    if (k == j || k - j > 3 || k >= reply.size() || reply[k] != '.') continue;
    size_t m = k + 1, n;
    for (n = m; n < reply.size() && std::isdigit(static_cast<unsigned char>(reply[n])); ++n) {}
    if (n == m || n - m > 3) continue;
    return reply.substr(i, n - i);
  }
  return "";
}

std::string failure_category(int code, const std::string& reply) {
  std::string t = lower_ascii(reply);
  std::string e = enhanced_code(reply);
  if (code == 0) return "temporary";
  if (has_any(t, {"virus", "malware", "infected"})) return "virus";
  if (has_any(t, {"spf", "dkim", "dmarc", "unauthenticated", "authentication"}) || starts(e, "5.7.2") ||
      e == "5.7.7")
    return "sender_auth";
  if (has_any(t, {"blocklist", "blacklist", "spamhaus", "rbl", "reputation", "listed at", "listed in"}))
    return "reputation";
  if (has_any(t, {"relay access denied", "relaying denied", "relay not permitted", "not permitted to relay",
                  "unable to relay", "relay denied"}))
    return "relay";
  if (has_any(t, {"too large", "too big", "size limit", "exceeds the maximum", "message size"}) || e == "5.3.4" ||
      e == "5.2.3")
    return "too_large";
  if (has_any(t, {"mailbox full", "quota", "over quota", "insufficient storage", "mailbox is full"}) ||
      e == "5.2.2" || e == "4.2.2")
    return "mailbox_full";
  if (code >= 400 && code < 500) return "temporary";
  if (has_any(t, {"domain not found", "host unknown", "nxdomain", "no mx", "unrouteable", "unroutable"}) ||
      e == "5.1.2" || e == "5.4.4")
    return "dns";
  if (has_any(t, {"user unknown", "unknown user", "no such user", "does not exist", "not found", "invalid recipient",
                  "recipient rejected", "address rejected", "mailbox unavailable", "no mailbox", "disabled"}) ||
      e == "5.1.1" || e == "5.1.0" || e == "5.1.10" || e == "5.2.1")
    return "no_such_user";
  if (has_any(t, {"spam", "policy", "content rejected", "blocked"}) || e == "5.7.1") return "spam_rejected";
  return "other";
}

std::string report_reason(const std::string& status, const std::string& diagnostic) {
  std::string t = lower_ascii(diagnostic);
  const std::string& s = status;
  if (has_any(t, {"loop"}) || s == "5.4.6" || s == "4.4.6") return "loop";
  if (s == "5.1.1" || s == "5.1.10" || has_any(t, {"user unknown", "no such user", "does not exist", "unknown user"}))
    return "no_user";
  if (s == "5.1.2" || s == "5.4.4" || has_any(t, {"domain not found", "host unknown", "nxdomain"})) return "bad_domain";
  if (s == "5.1.3" || s == "5.6.7" || s == "5.1.7" || has_any(t, {"smtputf8", "bad address syntax"}))
    return "bad_address";
  if (s == "5.2.2" || s == "4.2.2" || has_any(t, {"mailbox full", "quota"})) return "mailbox_full";
  if (s == "5.2.1" || has_any(t, {"disabled", "inactive", "suspended"})) return "disabled";
  if (s == "5.3.4" || s == "5.2.3" || has_any(t, {"too large", "too big", "size limit"})) return "too_big";
  if (starts(s, "5.7.2") || has_any(t, {"spf", "dkim", "dmarc"})) return "auth";
  if (has_any(t, {"spam"})) return "spam";
  if (starts(s, "5.7.")) return "policy";
  if (starts(s, "4.4.") || starts(s, "5.4.") || has_any(t, {"connection refused", "timed out", "could not connect"}))
    return "network";
  return "other";
}

}  // namespace ov
