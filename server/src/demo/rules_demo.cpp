#include "demo/rules_demo.h"

#include "mail/mime.h"
#include "quarantine/quarantine.h"
#include "util/clock.h"

namespace ov {

namespace {

void add_rule(Conn& c, const std::string& account_id, int64_t pos, const char* name, bool enabled, const json& conds,
              const json& actions, int64_t now) {
  c.prepare("INSERT OR IGNORE INTO filters(account_id, name, position, enabled, join_op, rules_json, actions_json, "
            "editable, created_at) VALUES (?,?,?,?,'and',?,?,1,?)")
      .args(account_id, name, pos, enabled, conds.dump(), actions.dump(), now)
      .run();
}

}  // namespace

void seed_demo_rules_and_quarantine(Conn& c, const std::string& account_id, int64_t anchor_ms) {
  int64_t now = server_clock().now_ms();
  add_rule(c, account_id, 1, "Faturalar", true,
           json::array({{{"field", "subject"}, {"op", "contains"}, {"value", "fatura"}}}),
           json::array({{{"type", "move"}, {"folder", "Faturalar"}}, {{"type", "stop"}}}), now);
  add_rule(c, account_id, 2, "Teknoloji bülteni", false,
           json::array({{{"field", "from"}, {"op", "contains"}, {"value", "bulten@teknolojigundemi.example"}}}),
           json::array({{{"type", "move"}, {"folder", "Archive"}}}), now);

  std::string raw =
      "From: \"Hızlı Kargo\" <bildirim@hizlikargo-takip.example>\r\nTo: deniz@orvane.test\r\n"
      "Subject: Kargonuz teslim edilemedi\r\nMessage-ID: <demo-karantina-1@hizlikargo-takip.example>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"k1\"\r\n\r\n--k1\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "Sayın müşterimiz, kargonuz adresinizde kimse bulunmadığı için teslim edilemedi.\r\n"
      "Yeniden teslimat için ekteki formu açın.\r\n--k1\r\n"
      "Content-Type: application/octet-stream; name=\"teslimat-formu.exe\"\r\n"
      "Content-Disposition: attachment; filename=\"teslimat-formu.exe\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "TVqQAAMAAAAEAAAA//8AALgAAAAAAAAAQAAAAAAAAAA=\r\n--k1--\r\n";
  auto p = parse_message(raw);
  if (!p) return;
  Verdict v;
  v.reasons = {"dangerous_attachment"};
  v.risk = "medium";
  // Held a day before the demo's anchor, well inside the 30 days the quarantine keeps mail.
  hold_incoming(c, account_id, *p, raw, v, std::max(anchor_ms - 86400000LL, now - 86400000LL));
}

}  // namespace ov
