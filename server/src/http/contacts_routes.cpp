// vCard attachments of a message: the contacts inside one, each marked when the address
// book already holds it, and adding the chosen ones.
#include "contacts/address_book.h"
#include "contacts/vcard.h"
#include "http/api.h"
#include "mail/detail.h"
#include "mail/mailbox.h"
#include "mail/mime.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

bool is_vcard(const AttachmentContent& a) {
  std::string type = lower_ascii(a.content_type), name = lower_ascii(a.filename);
  for (const char* t : {"text/vcard", "text/x-vcard", "text/directory", "application/vcard"})
    if (type.rfind(t, 0) == 0) return true;
  auto ends = [&](const std::string& suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends(".vcf") || ends(".vcard");
}

VCardFile attached_cards(Conn& c, const Folder& f, int64_t uid, size_t index) {
  auto raw = message_raw(c, f, uid);
  if (!raw) throw message_gone();
  auto a = attachment_content(*raw, index);
  if (!a) throw attachment_gone();
  if (!is_vcard(*a)) throw ApiError(415, "not_a_vcard", "Bu ek bir kartvizit değil.", "This attachment is not a vCard.");
  return parse_vcards(a->bytes);
}

}  // namespace

void Api::install_contacts(httplib::Server& svr) {
  on_account(svr, "GET", "/addressbook/attachment", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    size_t index = query_index(ar.req);
    json out = ctx_.db.read([&](Conn& c) {
      VCardFile file = attached_cards(c, query_folder(c, ar), uid, index);
      json list = json::array();
      for (auto& v : file.contacts) {
        json rec = contact_record(v);
        rec["exists"] = contact_known(c, ar.account.id, rec);
        list.push_back(std::move(rec));
      }
      return json{{"contacts", list}, {"truncated", file.truncated}};
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/addressbook/attachment/import", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "index", "pick"});
    std::string folder = req_string(body, "folder", 1000);
    int64_t uid = body_uid(body);
    auto idx = body.find("index");
    if (idx == body.end() || !idx->is_number_unsigned() || idx->get<uint64_t>() > 999999)
      throw bad_input("'index' bir tam sayı olmalı.", "'index' must be an integer.");
    auto pick = body.find("pick");
    if (pick != body.end() && !pick->is_null() && !pick->is_array())
      throw bad_input("'pick' bir sıra numarası listesi olmalı.", "'pick' must be a list of positions.");
    int64_t added = ctx_.db.write([&](Conn& c) {
      VCardFile file = attached_cards(c, require_folder(c, ar.account.id, folder), uid, idx->get<size_t>());
      std::vector<bool> chosen(file.contacts.size(), pick == body.end() || pick->is_null());
      if (pick != body.end() && pick->is_array())
        for (auto& p : *pick) {
          if (!p.is_number_unsigned() || p.get<uint64_t>() >= file.contacts.size())
            throw bad_input("'pick' dosyadaki kişilerin sıra numaralarını içermeli.",
                            "'pick' must hold positions of the contacts in the file.");
          chosen[p.get<size_t>()] = true;
        }
      int64_t n = 0, now = server_clock().now_ms();
      for (size_t i = 0; i < file.contacts.size(); ++i) {
        if (!chosen[i]) continue;
        json rec = contact_record(file.contacts[i]);
        // Known contacts stay as they are; the same person twice in one file is added once.
        if (contact_known(c, ar.account.id, rec)) continue;
        add_contact(c, ar.account.id, rec, "mail", now);
        ++n;
      }
      return n;
    });
    send_json(ar.res, 200, {{"added", added}});
  });
}

}  // namespace ov
