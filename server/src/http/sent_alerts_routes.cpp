// The sent-alerts list: what became of mail the user sent. Failed and long-delayed
// deliveries and read receipts come from delivery tracking, within the user's notify
// settings; follow-up reminders that fired come from the scheduled items.
#include "delivery/tracking.h"
#include "http/api.h"
#include "mail/followups.h"
#include "util/clock.h"

namespace ov {

void Api::install_sent_alerts(httplib::Server& svr) {
  on_account(svr, "GET", "/sent-alerts", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) {
      json prefs = load_prefs(c, ar.account.id);
      json ui = prefs.contains("ui") && prefs["ui"].is_object() ? prefs["ui"] : json::object();
      json a = delivery_alerts(c, ar.account.id, ui, server_clock().now_ms());
      a["followups"] = follow_up_alerts(c, ar.account.id);
      return a;
    });
    send_json(ar.res, 200, out);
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
    } else {
      ctx_.db.write([&](Conn& c) { mark_alerts_seen(c, ar.account.id, kind, server_clock().now_ms()); });
    }
    send_no_content(ar.res);
  });
}

}  // namespace ov
