// Tasks: the list (with the reminders the service still owes), creating one by hand or from
// a message, changing and deleting it.
#include "http/api.h"
#include "tasks/tasks.h"
#include "util/clock.h"

namespace ov {

namespace {

ApiError task_not_found() { return ApiError(404, "task_not_found", "Görev bulunamadı.", "Task not found."); }

}  // namespace

void Api::install_tasks(httplib::Server& svr) {
  on_account(svr, "GET", "/tasks", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return list_tasks(c, ar.account.id); }));
  });
  on_account(svr, "POST", "/tasks", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    json out = ctx_.db.write([&](Conn& c) {
      std::string id = create_task(c, ar.account.id, body, server_clock().now_ms());
      return *task_by_id(c, ar.account.id, id);
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "PATCH", "/tasks/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    std::string id = ar.req.matches[2];
    json out = ctx_.db.write([&](Conn& c) {
      if (!change_task(c, ar.account.id, id, body, server_clock().now_ms())) throw task_not_found();
      return *task_by_id(c, ar.account.id, id);
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "DELETE", "/tasks/([A-Za-z0-9_-]{1,64})", [this](AccountRequest& ar) {
    std::string id = ar.req.matches[2];
    ctx_.db.write([&](Conn& c) {
      c.prepare("DELETE FROM tasks WHERE id = ? AND account_id = ?").args(id, ar.account.id).run();
      if (c.changes() == 0) throw task_not_found();
    });
    send_no_content(ar.res);
  });
}

}  // namespace ov
