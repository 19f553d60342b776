// Folder tools: clean-up of old mail and the sender sweep (dry run, then a run checked
// against its snapshot), and folder information. Moving a folder is PATCH …/folders.
#include "http/api.h"
#include "mail/folder_tools.h"
#include "mail/mailbox.h"
#include "util/clock.h"

namespace ov {

void Api::install_folder_tools(httplib::Server& svr) {
  for (const char* kind : {"cleanup", "sweep"}) {
    on_account(svr, "POST", std::string("/folders/") + kind, [this, kind](AccountRequest& ar) {
      json body = parse_object_body(ar.req);
      if (std::string(kind) == "cleanup")
        only_keys(body, {"folder", "days", "action", "dryRun", "uidNext", "uidValidity", "expect", "permanent"});
      else
        only_keys(body, {"folder", "from", "keepLatest", "action", "to", "dryRun", "uidNext", "uidValidity", "expect",
                         "permanent"});
      std::string name = req_string(body, "folder", 1000);
      BulkSelection sel = parse_bulk(kind, body);
      int64_t now = server_clock().now_ms();
      if (opt_bool(body, "dryRun").value_or(false)) {
        BulkSnapshot s = ctx_.db.read([&](Conn& c) {
          return bulk_dry_run(c, ar.account.id, require_folder(c, ar.account.id, name), sel, now);
        });
        send_json(ar.res, 200, {{"count", s.count}, {"permanent", s.permanent}, {"uidNext", s.uid_next},
                                {"uidValidity", s.uid_validity}});
        return;
      }
      BulkSnapshot snap;
      snap.uid_next = body_int(body, "uidNext");
      snap.uid_validity = body_int(body, "uidValidity");
      snap.count = body_int(body, "expect");
      snap.permanent = opt_bool(body, "permanent").value_or(false);
      int64_t n = ctx_.db.write([&](Conn& c) {
        return bulk_run(c, ar.account.id, require_folder(c, ar.account.id, name), sel, snap, now);
      });
      send_json(ar.res, 200, {{"count", n}, {"permanent", snap.permanent}});
    });
  }

  on_account(svr, "GET", "/folders/info", [this](AccountRequest& ar) {
    std::string path = required_query(ar.req, "path");
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) {
      return folder_info(c, ar.account.id, require_folder(c, ar.account.id, path));
    }));
  });
}

}  // namespace ov
