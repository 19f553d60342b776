// The sent-alerts list: what became of mail the user sent. It holds the follow-up
// reminders that fired; failed deliveries and read receipts are not tracked here yet, so
// those parts are always empty.
#include "http/api.h"
#include "mail/followups.h"

namespace ov {

void Api::install_sent_alerts(httplib::Server& svr) {
  on_account(svr, "GET", "/sent-alerts", [this](AccountRequest& ar) {
    json followups = ctx_.db.read([&](Conn& c) { return follow_up_alerts(c, ar.account.id); });
    send_json(ar.res, 200,
              {{"failed", {{"count", 0}, {"items", json::array()}}},
               {"reads", json::array()},
               {"followups", followups},
               {"seen", {{"failedAt", 0}, {"readAt", 0}}}});
  });
  on_account(svr, "POST", "/sent-alerts/seen", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"kind", "id"});
    std::string kind = req_string(body, "kind", 20);
    if (kind != "failed" && kind != "read" && kind != "followup")
      throw bad_input("'kind' failed, read ya da followup olmalı.", "'kind' must be failed, read or followup.");
    if (kind == "followup") {
      std::string id = req_string(body, "id", 64);
      bool ok = ctx_.db.write([&](Conn& c) { return dismiss_follow_up_alert(c, ar.account.id, id); });
      if (!ok) throw ApiError(404, "not_found", "Hatırlatma bulunamadı.", "The reminder was not found.");
    }
    send_no_content(ar.res);
  });
}

}  // namespace ov
