// The VIP sender list of an account, the mail from those senders and its unread count.
#include "http/api.h"
#include "mail/mailbox.h"
#include "mail/vip.h"

namespace ov {

namespace {

// Adding and removing share this error, raised when normalize_vip_entry finds no usable form.
ApiError bad_entry() {
  return bad_input("'address' bir e-posta adresi ya da @alanadi olmalı.", "'address' must be an address or @domain.");
}

}  // namespace

void Api::install_vip(httplib::Server& svr) {
  on_account(svr, "GET", "/vip", [this](AccountRequest& ar) {
    auto entries = ctx_.db.read([&](Conn& c) { return vip_entries(c, ar.account.id); });
    send_json(ar.res, 200, {{"vip", entries}});
  });
  on_account(svr, "POST", "/vip", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"address"});
    auto entry = normalize_vip_entry(req_string(body, "address", 254));
    if (!entry) throw bad_entry();
    bool added = ctx_.db.write([&](Conn& c) { return add_vip_entry(c, ar.account.id, *entry); });
    if (!added) throw ApiError(409, "list_full", "Liste dolu.", "The list is full.");
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", "/vip", [this](AccountRequest& ar) {
    auto entry = normalize_vip_entry(ar.req.get_param_value("address"));
    if (!entry) throw bad_entry();
    ctx_.db.write([&](Conn& c) { remove_vip_entry(c, ar.account.id, *entry); });
    send_no_content(ar.res);
  });
  // The inbox's mail from VIP senders, newest first; nothing at all while the list is empty.
  on_account(svr, "GET", "/vip/messages", [this](AccountRequest& ar) {
    ListQuery q;
    q.vip_senders = true;
    if (ar.req.has_param("cursor")) q.cursor = ar.req.get_param_value("cursor");
    json out = ctx_.db.read([&](Conn& c) {
      ListPage page = list_messages(c, require_folder(c, ar.account.id, "inbox"), q);
      return json{{"items", std::move(page.items)}, {"nextCursor", page.next_cursor ? json(*page.next_cursor) : json(nullptr)}};
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "GET", "/vip/unread", [this](AccountRequest& ar) {
    int64_t n = ctx_.db.read([&](Conn& c) { return vip_unread(c, ar.account.id); });
    send_json(ar.res, 200, {{"unread", n}});
  });
}

}  // namespace ov
