#include "mail/suppression.h"
#include "util/clock.h"

#include <ctime>

#include "mail/mime.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

std::optional<Suppression> find_suppression(Conn& c, const std::string& address) {
  auto s = c.prepare("SELECT address, reason, since FROM suppressions WHERE address = ?");
  s.args(lower_ascii(trim(address)));
  if (!s.step()) return std::nullopt;
  return Suppression{s.text(0), s.text(1), s.i64(2)};
}

// The upsert relies on address being unique. On a repeat only the reason is replaced; the new time
// is dropped.
void add_suppression(Conn& c, const std::string& address, const std::string& reason, int64_t now_ms) {
  c.prepare("INSERT INTO suppressions(address, reason, since) VALUES (?,?,?) "
            "ON CONFLICT(address) DO UPDATE SET reason = excluded.reason")
      .args(lower_ascii(trim(address)), reason, now_ms)
      .run();
}

// Returns false when the address was not on the list.
bool remove_suppression(Conn& c, const std::string& address) {
  c.prepare("DELETE FROM suppressions WHERE address = ?").args(lower_ascii(trim(address))).run();
  return c.changes() > 0;
}

// Compares the stored text itself, so a reason other than the standard one is returned as stored
// in either language.
std::string suppression_reason_text(const std::string& reason, Lang lang) {
  if (lang == Lang::en && reason == kReasonNoSuchUser) return "Recipient address not found";
  return reason;
}

namespace {

// The header block of a message (up to the first empty line), CRLF line ends.
std::string header_block(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  size_t alt = raw.find("\n\n");
  // Accepts either line ending and takes whichever empty line comes first. With no empty line, the
  // whole input counts as headers.
  if (end == std::string::npos || (alt != std::string::npos && alt < end)) end = alt;
  // The 64 KiB cap bounds the report when the original has huge headers or no empty line.
  std::string h = raw.substr(0, std::min(end == std::string::npos ? raw.size() : end, size_t(64 * 1024)));
  std::string out;
  for (size_t i = 0; i < h.size(); ++i) {
    // Dropping every CR and then expanding each LF gives uniform CRLF without doubling existing
    // ones: "A: 1\nB: 2\n\nbody" becomes "A: 1\r\nB: 2\r\n".
    if (h[i] == '\r') continue;
    if (h[i] == '\n') out += "\r\n";
    else out += h[i];
  }
  return out + "\r\n";
}

}  // namespace

std::string dsn_message(const std::string& sender, const std::string& subject_tr, const std::string& text,
                        const std::vector<DsnEntry>& entries, const std::string& original_raw, int64_t now_ms) {
  std::string domain = domain_of(sender);
  if (domain.empty()) domain = "orvane.local";
  auto parsed = parse_message(original_raw);
  std::string subject = parsed ? parsed->subject : "";
  std::string boundary = "=_rapor_" + random_alnum(16);
  std::string date = rfc5322_date(now_ms);
  std::string status = "Reporting-MTA: dns; " + domain + "\r\nArrival-Date: " + date + "\r\n";
  auto one_line = [](std::string v) {
    for (char& ch : v)
      if (ch == '\r' || ch == '\n') ch = ' ';
    return v;
  };
  for (auto& e : entries) {
    status += "\r\nFinal-Recipient: rfc822; " + e.address + "\r\nAction: " + e.action + "\r\nStatus: " + e.status + "\r\n";
    if (!e.remote_mta.empty()) status += "Remote-MTA: dns; " + one_line(e.remote_mta) + "\r\n";
    if (!e.diagnostic.empty()) status += "Diagnostic-Code: smtp; " + one_line(e.diagnostic) + "\r\n";
    if (e.retry_until_ms) status += "Will-Retry-Until: " + rfc5322_date(*e.retry_until_ms) + "\r\n";
  }
  return "From: " + encode_header_text("Posta Sistemi") + " <mailer-daemon@" + domain + ">\r\n" +
         "To: <" + sender + ">\r\n" +
         "Subject: " + encode_header_text(subject_tr + ": " + (subject.empty() ? "(konu yok)" : subject)) + "\r\n" +
         "Date: " + date + "\r\n" +
         "Message-ID: <report." + random_alnum(20) + "@" + domain + ">\r\n" +
         "Auto-Submitted: auto-replied\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=\"" + boundary + "\"\r\n\r\n" +
         "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         text + "\r\n--" + boundary + "\r\nContent-Type: message/delivery-status\r\n\r\n" + status + "\r\n--" +
         boundary + "\r\nContent-Type: text/rfc822-headers\r\n\r\n" + header_block(original_raw) + "\r\n--" +
         boundary + "--\r\n";
}

std::string bounce_message(const std::string& sender, const std::vector<std::string>& failed,
                           const std::string& original_raw, int64_t now_ms) {
  std::string text = "Postanız aşağıdaki alıcılara teslim edilemedi.\r\n"
                     "Your message could not be delivered to the recipients below.\r\n\r\n";
  std::vector<DsnEntry> entries;
  for (auto& f : failed) {
    text += "  " + f + ": " + kReasonNoSuchUser + " (Recipient address not found)\r\n";
    entries.push_back({f, "failed", "5.1.1", "550 5.1.1 <" + f + ">: Recipient address not found", "", std::nullopt});
  }
  return dsn_message(sender, "Teslim edilemedi", text, entries, original_raw, now_ms);
}

std::string delivered_report(const std::string& sender, const std::vector<std::string>& delivered,
                             const std::string& original_raw, int64_t now_ms) {
  std::string text = "Postanız aşağıdaki alıcılara teslim edildi.\r\n"
                     "Your message was delivered to the recipients below.\r\n\r\n";
  std::vector<DsnEntry> entries;
  for (auto& f : delivered) {
    text += "  " + f + "\r\n";
    entries.push_back({f, "delivered", "2.0.0", "", "", std::nullopt});
  }
  return dsn_message(sender, "Teslim edildi", text, entries, original_raw, now_ms);
}

}  // namespace ov
