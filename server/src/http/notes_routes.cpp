// Notes: the list, adding, changing (text, colour, pin) and deleting.
#include "http/api.h"
#include "notes/notes.h"
#include "util/clock.h"

namespace ov {

namespace {

ApiError note_not_found() { return ApiError(404, "note_not_found", "Not bulunamadı.", "Note not found."); }

}  // namespace

void Api::install_notes(httplib::Server& svr) {
  on_account(svr, "GET", "/notes", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return list_notes(c, ar.account.id, server_clock().now_ms()); }));
  });
  on_account(svr, "POST", "/notes", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    std::string id = ctx_.db.write([&](Conn& c) { return add_note(c, ar.account.id, body, server_clock().now_ms()); });
    send_json(ar.res, 200, {{"id", id}});
  });
  on_account(svr, "PUT", "/notes/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    std::string id = ar.req.matches[2];
    ctx_.db.write([&](Conn& c) {
      if (!change_note(c, ar.account.id, id, body, server_clock().now_ms())) throw note_not_found();
    });
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", "/notes/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    ctx_.db.write([&](Conn& c) {
      c.prepare("DELETE FROM notes WHERE id = ? AND account_id = ?").args(id, ar.account.id).run();
      if (c.changes() == 0) throw note_not_found();
    });
    send_no_content(ar.res);
  });
}

}  // namespace ov
