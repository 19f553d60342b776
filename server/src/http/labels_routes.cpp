// Labels on messages: attaching and removing them, and the messages of one label.
#include "http/api.h"
#include "mail/labels.h"
#include "mail/mailbox.h"

namespace ov {

namespace {

std::vector<std::string> label_ids(const json& body, const char* key) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return out;
  auto fail = [&] {
    return bad_input(std::string("'") + key + "' en çok 30 etiket kimliğinden oluşan bir liste olmalı.",
                     std::string("'") + key + "' must be a list of at most 30 label ids.");
  };
  if (!it->is_array() || it->size() > kMaxLabelsPerChange) throw fail();
  for (auto& v : *it) {
    if (!v.is_string() || !valid_label_id(v.get<std::string>())) throw fail();
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

void Api::install_labels(httplib::Server& svr) {
  on_account(svr, "POST", "/labels", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uids", "add", "remove"});
    std::string folder = req_string(body, "folder", 1000);
    auto uids = parse_uids(body);
    auto add = label_ids(body, "add"), remove = label_ids(body, "remove");
    ctx_.db.write([&](Conn& c) { change_labels(c, require_folder(c, ar.account.id, folder), uids, add, remove); });
    send_no_content(ar.res);
  });
  on_account(svr, "GET", "/labeled", [this](AccountRequest& ar) {
    std::string label = ar.req.get_param_value("label");
    if (!valid_label_id(label)) throw bad_input("'label' bir etiket kimliği olmalı.", "'label' must be a label id.");
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return labeled_messages(c, ar.account.id, label); }));
  });
}

}  // namespace ov
