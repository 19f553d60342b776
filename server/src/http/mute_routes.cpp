// Muted conversations: muting one (its later replies go straight to Archive), the list, unmuting.
#include "http/api.h"
#include "mail/mailbox.h"
#include "mail/mute.h"

namespace ov {

namespace {

ApiError filtering_blocked() {
  return ApiError(403, "filters_blocked", "Bu hesapta kural oluşturma kapalı; konuşmalar sessize alınamaz.",
                  "Rules are turned off for this account, so conversations cannot be muted.");
}

}  // namespace

void Api::install_mute(httplib::Server& svr) {
  on_account(svr, "GET", "/muted", [this](AccountRequest& ar) {
    json list = ctx_.db.read([&](Conn& c) { return muted_list(c, ar.account.id); });
    send_json(ar.res, 200, {{"muted", list}, {"supported", !ar.account.filters_blocked}});
  });
  on_account(svr, "POST", "/mute", [this](AccountRequest& ar) {
    if (ar.account.filters_blocked) throw filtering_blocked();
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid"});
    std::string folder = req_string(body, "folder", 1000);
    int64_t uid = body_uid(body);
    MuteResult r = ctx_.db.write([&](Conn& c) { return mute_conversation(c, ar.account.id, require_folder(c, ar.account.id, folder), uid); });
    if (r.moved > 0) ctx_.hub.publish_mail(ar.account.id, "moved");
    send_json(ar.res, 200, {{"name", r.name}, {"moved", r.moved}});
  });
  on_account(svr, "DELETE", "/mute", [this](AccountRequest& ar) {
    std::string name = required_query(ar.req, "name", 100);
    bool ok = ctx_.db.write([&](Conn& c) { return unmute(c, ar.account.id, name); });
    if (!ok) throw ApiError(404, "not_found", "Sessize alınmış böyle bir konuşma yok.", "There is no such muted conversation.");
    send_no_content(ar.res);
  });
}

}  // namespace ov
