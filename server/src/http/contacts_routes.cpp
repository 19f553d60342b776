// The address book: contacts a page at a time, one contact, saving and deleting, groups and
// their members, importing and exporting files, and the contacts inside a message's vCard
// attachment.
#include <algorithm>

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

ContactFile attached_cards(Conn& c, const Folder& f, int64_t uid, size_t index) {
  auto raw = message_raw(c, f, uid);
  if (!raw) throw message_gone();
  auto a = attachment_content(*raw, index);
  if (!a) throw attachment_gone();
  if (!is_vcard(*a)) throw ApiError(415, "not_a_vcard", "Bu ek bir kartvizit değil.", "This attachment is not a vCard.");
  return parse_vcards(a->bytes);
}

constexpr const char* kId = "([A-Za-z0-9_-]{1,64})";

std::string path_id(const AccountRequest& ar, int n = 2) { return ar.req.matches[n]; }

ApiError contact_not_found() { return ApiError(404, "contact_not_found", "Kişi bulunamadı.", "Contact not found."); }
ApiError group_not_found() { return ApiError(404, "group_not_found", "Grup bulunamadı.", "Group not found."); }

// A list of ids in the body: at most max, each of the id alphabet.
std::vector<std::string> id_list(const json& body, const char* key, size_t max, bool required) {
  std::vector<std::string> out;
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    if (required) throw bad_input(std::string("'") + key + "' alanı gerekli.", std::string("'") + key + "' is required.");
    return out;
  }
  if (!it->is_array() || it->size() > max)
    throw bad_input(std::string("'") + key + "' en çok " + std::to_string(max) + " kimlik içeren bir liste olmalı.",
                    std::string("'") + key + "' must be a list of at most " + std::to_string(max) + " ids.");
  for (auto& v : *it) {
    if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 64)
      throw bad_input(std::string("'") + key + "' yalnız kimlik içermeli.", std::string("'") + key + "' must hold ids only.");
    out.push_back(v.get<std::string>());
  }
  return out;
}

int64_t query_int(const httplib::Request& req, const char* key, int64_t fallback, int64_t min, int64_t max) {
  std::string v = req.get_param_value(key);
  if (v.empty()) return fallback;
  if (v.size() > 9 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
    throw bad_input(std::string("'") + key + "' bir tam sayı olmalı.", std::string("'") + key + "' must be an integer.");
  return std::clamp<int64_t>(std::stoll(v), min, max);
}

// The group a request names: an id of the account's, "none", or empty for all contacts.
std::string group_filter(Conn& c, const std::string& account_id, const std::string& g) {
  if (g.empty() || g == "none") return g;
  if (g.size() > 64 || !group_exists(c, account_id, g)) throw group_not_found();
  return g;
}

}  // namespace

void Api::install_contacts(httplib::Server& svr) {
  on_account(svr, "GET", "/addressbook/contacts", [this](AccountRequest& ar) {
    std::string q = ar.req.get_param_value("q");
    if (!is_valid_utf8(q) || utf8_length(q) > 200) throw bad_input("'q' en çok 200 karakter olabilir.", "'q' can have at most 200 characters.");
    int64_t offset = query_int(ar.req, "offset", 0, 0, static_cast<int64_t>(kMaxContacts));
    int64_t limit = query_int(ar.req, "limit", kContactPage, 1, kContactPage);
    fill_contact_keys(ctx_.db, ar.account.id);
    json out = ctx_.db.read([&](Conn& c) {
      std::string group = group_filter(c, ar.account.id, ar.req.get_param_value("group"));
      return list_contacts(c, ar.account.id, q, group, offset, limit);
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "GET", std::string("/addressbook/contacts/") + kId, [this](AccountRequest& ar) {
    auto out = ctx_.db.read([&](Conn& c) { return contact_by_id(c, ar.account.id, path_id(ar)); });
    if (!out) throw contact_not_found();
    send_json(ar.res, 200, *out);
  });

  on_account(svr, "POST", "/addressbook/contacts", [this](AccountRequest& ar) {
    ContactInput in = check_contact(parse_object_body(ar.req));
    json out = ctx_.db.write([&](Conn& c) {
      // A contact the user writes by hand has no file or message behind it: no source.
      std::string id = add_contact(c, ar.account.id, in.record, "", server_clock().now_ms());
      if (in.groups) set_contact_groups(c, ar.account.id, id, *in.groups);
      return *contact_by_id(c, ar.account.id, id);
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "PUT", std::string("/addressbook/contacts/") + kId, [this](AccountRequest& ar) {
    ContactInput in = check_contact(parse_object_body(ar.req));
    std::string id = path_id(ar);
    json out = ctx_.db.write([&](Conn& c) {
      if (!update_contact(c, ar.account.id, id, in.record, server_clock().now_ms())) throw contact_not_found();
      if (in.groups) set_contact_groups(c, ar.account.id, id, *in.groups);
      return *contact_by_id(c, ar.account.id, id);
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "DELETE", std::string("/addressbook/contacts/") + kId, [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) {
      c.prepare("DELETE FROM contacts WHERE id = ? AND account_id = ?").args(path_id(ar), ar.account.id).run();
      if (c.changes() == 0) throw contact_not_found();
    });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/addressbook/contacts/delete", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"ids"});
    auto ids = id_list(body, "ids", kMaxContacts, true);
    int64_t deleted = ctx_.db.write([&](Conn& c) {
      int64_t n = 0;
      for (auto& id : ids) {
        c.prepare("DELETE FROM contacts WHERE id = ? AND account_id = ?").args(id, ar.account.id).run();
        n += c.changes();
      }
      return n;
    });
    send_json(ar.res, 200, {{"deleted", deleted}});
  });

  // ---- groups ----
  on_account(svr, "GET", "/addressbook/groups", [this](AccountRequest& ar) {
    send_json(ar.res, 200, {{"groups", ctx_.db.read([&](Conn& c) { return list_groups(c, ar.account.id); })}});
  });
  on_account(svr, "POST", "/addressbook/groups", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name"});
    std::string name = check_group_name(body);
    std::string id = ctx_.db.write([&](Conn& c) { return create_group(c, ar.account.id, name, server_clock().now_ms()); });
    send_json(ar.res, 200, {{"id", id}, {"name", name}, {"count", 0}});
  });
  on_account(svr, "PUT", std::string("/addressbook/groups/") + kId, [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name"});
    std::string name = check_group_name(body);
    ctx_.db.write([&](Conn& c) {
      c.prepare("UPDATE contact_groups SET name = ?, updated_at = ? WHERE id = ? AND account_id = ?")
          .args(name, server_clock().now_ms(), path_id(ar), ar.account.id)
          .run();
      if (c.changes() == 0) throw group_not_found();
    });
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", std::string("/addressbook/groups/") + kId, [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) {
      c.prepare("DELETE FROM contact_groups WHERE id = ? AND account_id = ?").args(path_id(ar), ar.account.id).run();
      if (c.changes() == 0) throw group_not_found();
    });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", std::string("/addressbook/groups/") + kId + "/members", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"add", "remove"});
    auto add = id_list(body, "add", kMaxContacts, false), remove = id_list(body, "remove", kMaxContacts, false);
    json out = ctx_.db.write([&](Conn& c) {
      if (!group_exists(c, ar.account.id, path_id(ar))) throw group_not_found();
      return change_members(c, ar.account.id, path_id(ar), add, remove);
    });
    send_json(ar.res, 200, out);
  });

  // ---- files ----
  on_account(svr, "POST", "/addressbook/import", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"data", "groupId", "dryRun"});
    std::string data = req_string(body, "data", kMaxContactFileBytes * 2);
    auto bytes = base64_decode(data);
    if (!bytes) throw bad_input("'data' Base64 olmalı.", "'data' must be Base64.");
    if (bytes->size() > kMaxContactFileBytes)
      throw ApiError(413, "file_too_large", "Dosya en çok 5 MB olabilir", "The file can be at most 5 MB");
    std::string group = opt_string(body, "groupId", 64).value_or("");
    bool dry = opt_bool(body, "dryRun").value_or(false);
    auto run = [&](Conn& c) {
      if (!group.empty() && !group_exists(c, ar.account.id, group)) throw group_not_found();
      return import_contacts(c, ar.account.id, *bytes, group, dry, server_clock().now_ms());
    };
    json out = dry ? ctx_.db.read(run) : ctx_.db.write(run);
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/addressbook/export", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"format", "style", "group", "ids"});
    ExportRequest r;
    r.format = req_string(body, "format", 10);
    if (r.format != "vcard" && r.format != "csv") throw bad_input("'format' vcard ya da csv olmalı.", "'format' must be vcard or csv.");
    r.style = opt_string(body, "style", 10).value_or("google");
    if (r.style != "google" && r.style != "outlook") throw bad_input("'style' google ya da outlook olmalı.", "'style' must be google or outlook.");
    r.group = opt_string(body, "group", 64).value_or("");
    if (body.contains("ids") && !body["ids"].is_null()) r.ids = id_list(body, "ids", kMaxContacts, true);
    json out = ctx_.db.read([&](Conn& c) {
      r.group = group_filter(c, ar.account.id, r.group);
      return export_contacts(c, ar.account.id, r);
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "GET", "/addressbook/attachment", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    size_t index = query_index(ar.req);
    json out = ctx_.db.read([&](Conn& c) {
      ContactFile file = attached_cards(c, query_folder(c, ar), uid, index);
      json list = json::array();
      for (auto& v : file.contacts) {
        json rec = contact_record(v);
        rec["exists"] = contact_known(c, ar.account.id, rec);
        list.push_back(std::move(rec));
      }
      return json{{"contacts", list}, {"truncated", file.truncated || file.cut}};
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
      ContactFile file = attached_cards(c, require_folder(c, ar.account.id, folder), uid, idx->get<size_t>());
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
