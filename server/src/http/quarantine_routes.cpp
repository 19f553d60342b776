// The quarantine: pages of held mail in either direction, the safe preview, release and
// delete. The trusted and blocked sender lists have their routes with the mailbox's.
#include "http/api.h"
#include "mail/mailbox.h"
#include "mail/sending.h"
#include "quarantine/quarantine.h"
#include "util/clock.h"

namespace ov {

namespace {

std::string qid_of(const std::string& s) {
  if (s.empty() || s.size() > 64 || s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
    throw bad_input("'qid' geçersiz.", "'qid' is invalid.");
  return s;
}

ApiError still_limited() {
  return ApiError(429, "rate_limited", "Gönderim sınırınız hâlâ dolu; posta daha sonra gönderilebilir.",
                  "Your sending limit is still reached; the message can be sent later.");
}

}  // namespace

void Api::install_quarantine(httplib::Server& svr) {
  on_account(svr, "GET", "/quarantine/(incoming|outgoing)", [this](AccountRequest& ar) {
    std::string dir = ar.req.matches[2];
    std::string off = ar.req.get_param_value("offset");
    if (off.size() > 9 || off.find_first_not_of("0123456789") != std::string::npos)
      throw bad_input("'offset' bir tam sayı olmalı.", "'offset' must be an integer.");
    int64_t offset = off.empty() ? 0 : std::stoll(off);
    int64_t now = server_clock().now_ms();
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return quarantine_page(c, ar.account.id, dir, offset, now); }));
  });

  on_account(svr, "GET", "/quarantine-content", [this](AccountRequest& ar) {
    std::string qid = qid_of(ar.req.get_param_value("qid"));
    std::string html = ctx_.db.write([&](Conn& c) { return quarantine_html(c, ar.account.id, qid); });
    send_json(ar.res, 200, {{"html", html}});
  });

  on_account(svr, "POST", "/quarantine/release", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"qid"});
    std::string qid = qid_of(req_string(body, "qid", 64));
    if (!is_outgoing_qid(qid)) {
      ctx_.db.write([&](Conn& c) { return release_incoming(c, ar.account.id, qid); });
      ctx_.hub.publish_mail(ar.account.id, "new");
      send_no_content(ar.res);
      return;
    }
    // Held outgoing mail goes out now if the limits that held it allow; it is counted as a send.
    int64_t now = server_clock().now_ms();
    HeldOutgoing h = ctx_.db.write([&](Conn& c) {
      HeldOutgoing held = take_outgoing(c, ar.account.id, qid);
      SendingState st = sending_state(c, ar.account, now);
      if (st.suspend_email || st.suspend_domain || st.email_sent >= st.email_limit || st.domain_sent >= st.domain_limit)
        throw still_limited();
      record_send(c, ar.account, now);
      return held;
    });
    ctx_.store.route(ar.account.id, without_bcc(h.raw), h.recipients);
    ctx_.db.write([&](Conn& c) {
      StoreOptions opt;
      opt.folder = "sent";
      opt.seen = true;
      store_message(c, ar.account.id, h.raw, opt);
    });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/quarantine/delete", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"mailIds"});
    if (!body.contains("mailIds") || !body["mailIds"].is_array() || body["mailIds"].empty())
      throw bad_input("'mailIds' bir liste olmalı.", "'mailIds' must be a list.");
    if (body["mailIds"].size() > kMaxQuarantineDeletes)
      throw bad_input("Bir istekte en çok 25 posta silinebilir.", "At most 25 messages can be deleted per request.");
    std::vector<json> ids(body["mailIds"].begin(), body["mailIds"].end());
    DeleteResult r = ctx_.db.write([&](Conn& c) { return delete_incoming(c, ar.account.id, ids); });
    send_json(ar.res, 200, {{"deleted", r.deleted}, {"failed", r.failed}});
  });
}

}  // namespace ov
