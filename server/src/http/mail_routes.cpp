// Folders, message lists, the message itself with its downloads (the .eml, one attachment,
// all of them as a ZIP), uid actions, spam and the sender lists, read receipts and the two
// address-book calls the reading pane makes.
#include "contacts/address_book.h"
#include "http/api.h"
#include "mail/category.h"
#include "mail/detail.h"
#include "mail/mailbox.h"
#include "mail/mime.h"
#include "orvane/file_name.h"
#include "rules/rules.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"
#include "util/zip.h"

namespace ov {

namespace {

std::string safe_content_type(const std::string& t) {
  auto slash = t.find('/');
  bool ok = slash != std::string::npos && slash > 0 && slash + 1 < t.size() && t.size() < 100;
  for (char ch : t) ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '-' || ch == '.' || ch == '+');
  return ok ? t : "application/octet-stream";
}

// The attachment's own name, cleaned as the save dialog would clean it, so that a name such as
// `../../x"` reaches no program as it was written. A name beyond ASCII goes in RFC 6266's
// filename* form as well, with an ASCII stand-in for clients that do not read it.
std::string attachment_disposition(const std::string& filename) {
  std::string name = orvane::clean_file_name(filename);
  std::string ascii, enc;
  bool plain = true;
  for (unsigned char ch : name) {
    plain = plain && ch < 0x80;
    // clean_file_name already replaced quotes, backslashes and control characters.
    if ((ch & 0xc0) != 0x80) ascii += ch < 0x80 ? static_cast<char>(ch) : '_';
    if (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_') enc += static_cast<char>(ch);
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", ch);
      enc += b;
    }
  }
  std::string header = "attachment; filename=\"" + ascii + "\"";
  if (!plain) header += "; filename*=UTF-8''" + enc;
  return header;
}

// The start of a download's file name: the subject without the characters file systems
// refuse, cut to 80 characters, or the fallback.
std::string download_name(const std::string& subject, const char* fallback) {
  std::string n = utf8_truncate(orvane::clean_file_name(subject), 80);
  return trim(subject).empty() ? fallback : n;
}

std::string message_subject(Conn& c, const Folder& f, int64_t uid) {
  auto s = c.prepare("SELECT subject FROM messages WHERE folder_id = ? AND uid = ?");
  s.args(f.id, uid);
  return s.step() ? s.text(0) : "";
}

json list_answer(const ListAddResult& r, Lang lang) {
  json l = {{"full", r.full}, {"refused", nullptr}, {"added", r.added}};
  if (r.refused) l["refused"] = r.refused->text(lang);
  return l;
}

}  // namespace

void Api::install_mail(httplib::Server& svr) {
  // ---- folders ----
  on_account(svr, "GET", "/folders", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return folder_records(c, ar.account.id); }));
  });
  on_account(svr, "POST", "/folders", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name", "parent"});
    std::string name = req_string(body, "name", 200);
    auto parent = opt_string(body, "parent", 1000);
    std::string path = ctx_.db.write([&](Conn& c) { return create_folder(c, ar.account.id, name, parent); });
    send_json(ar.res, 201, {{"path", path}});
  });
  on_account(svr, "PATCH", "/folders", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"path", "name", "parent"});
    std::string path = req_string(body, "path", 1000);
    auto name = opt_string(body, "name", 200);
    auto parent = opt_string(body, "parent", 1000);
    if (name.has_value() == parent.has_value())
      throw bad_input("'name' ya da 'parent' alanlarından yalnız biri gerekli.", "Exactly one of 'name' or 'parent' is required.");
    std::string out = ctx_.db.write([&](Conn& c) {
      std::string from = require_folder(c, ar.account.id, path).path;
      std::string to = name ? rename_folder(c, ar.account.id, path, *name) : move_folder(c, ar.account.id, path, *parent);
      // Rules that file mail into the folder follow it to its new place.
      if (to != from) repath_rule_folders(c, ar.account.id, from, to);
      return to;
    });
    send_json(ar.res, 200, {{"path", out}});
  });
  on_account(svr, "DELETE", "/folders", [this](AccountRequest& ar) {
    std::string path = required_query(ar.req, "path");
    ctx_.db.write([&](Conn& c) { delete_folder(c, ar.account.id, path); });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/folders/favorite", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"path", "on"});
    std::string path = req_string(body, "path", 1000);
    bool on = req_bool(body, "on");
    ctx_.db.write([&](Conn& c) { set_folder_favorite(c, ar.account.id, path, on); });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/folders/subscription", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"path", "subscribed"});
    std::string path = req_string(body, "path", 1000);
    bool on = req_bool(body, "subscribed");
    ctx_.db.write([&](Conn& c) { set_folder_subscribed(c, ar.account.id, path, on); });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/folders/empty", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "dryRun", "uidNext", "uidValidity", "permanent"});
    std::string name = req_string(body, "folder", 1000);
    if (opt_bool(body, "dryRun").value_or(false)) {
      auto snap = ctx_.db.read([&](Conn& c) { return empty_dry_run(c, ar.account.id, require_folder(c, ar.account.id, name)); });
      send_json(ar.res, 200, {{"count", snap.count}, {"permanent", snap.permanent}, {"uidNext", snap.uid_next},
                              {"uidValidity", snap.uid_validity}});
      return;
    }
    EmptySnapshot snap;
    snap.uid_next = body_int(body, "uidNext");
    snap.uid_validity = body_int(body, "uidValidity");
    snap.permanent = req_bool(body, "permanent");
    int64_t n = ctx_.db.write([&](Conn& c) {
      return empty_run(c, ar.account.id, require_folder(c, ar.account.id, name), snap);
    });
    send_json(ar.res, 200, {{"count", n}, {"permanent", snap.permanent}});
  });
  on_account(svr, "POST", "/mark-all-read", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder"});
    std::string name = req_string(body, "folder", 1000);
    int64_t n = ctx_.db.write([&](Conn& c) { return mark_all_read(c, require_folder(c, ar.account.id, name)); });
    send_json(ar.res, 200, {{"updated", n}});
  });

  // ---- lists ----
  on_account(svr, "GET", "/messages", [this](AccountRequest& ar) {
    ListQuery q;
    std::string sort = ar.req.get_param_value("sort");
    q.sort = find_sort(sort);
    if (!q.sort)
      throw bad_input("'sort' date, date-asc, from, subject ya da size olmalı.",
                      "'sort' must be date, date-asc, from, subject or size.");
    if (ar.req.has_param("category")) {
      std::string cat = ar.req.get_param_value("category");
      if (!is_category(cat))
        throw bad_input("'category' primary, updates ya da notifications olmalı.",
                        "'category' must be primary, updates or notifications.");
      q.category = cat;
    }
    if (ar.req.has_param("cursor")) q.cursor = ar.req.get_param_value("cursor");
    json out = ctx_.db.read([&](Conn& c) {
      Folder f = query_folder(c, ar);
      ListPage page = list_messages(c, f, q);
      json sort_options = json::array();
      for (auto& s : sort_orders()) sort_options.push_back(s.name);
      return json{{"items", std::move(page.items)},
                  {"nextCursor", page.next_cursor ? json(*page.next_cursor) : json(nullptr)},
                  {"uidValidity", f.uid_validity},
                  {"sort", q.sort->name},
                  {"sortOptions", sort_options}};
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "GET", "/starred", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return starred_messages(c, ar.account.id); }));
  });

  // ---- one message ----
  on_account(svr, "GET", "/message", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    auto d = ctx_.db.read([&](Conn& c) { return message_detail(c, query_folder(c, ar), uid); });
    if (!d) throw message_gone();
    send_json(ar.res, 200, *d);
  });
  on_account(svr, "GET", "/thread", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    auto t = ctx_.db.read([&](Conn& c) { return message_thread(c, query_folder(c, ar), uid); });
    if (!t) throw message_gone();
    send_json(ar.res, 200, *t);
  });
  on_account(svr, "GET", "/raw", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    auto raw = ctx_.db.read([&](Conn& c) { return message_raw(c, query_folder(c, ar), uid); });
    if (!raw) throw message_gone();
    if (ar.req.get_param_value("download") == "1") {
      auto subject = ctx_.db.read([&](Conn& c) { return message_subject(c, query_folder(c, ar), uid); });
      ar.res.set_header("Content-Disposition", attachment_disposition(download_name(subject, "posta") + ".eml"));
      ar.res.set_header("X-Content-Type-Options", "nosniff");
      ar.res.set_content(*raw, "message/rfc822");
      return;
    }
    constexpr size_t kMax = 2u << 20;
    bool truncated = raw->size() > kMax;
    send_json(ar.res, 200, {{"source", sanitize_utf8(utf8_truncate(sanitize_utf8(raw->substr(0, kMax)), kMax))},
                            {"truncated", truncated}});
  });
  on_account(svr, "GET", "/attachment", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    size_t index = query_index(ar.req);
    auto raw = ctx_.db.read([&](Conn& c) { return message_raw(c, query_folder(c, ar), uid); });
    if (!raw) throw message_gone();
    auto a = attachment_content(*raw, index);
    if (!a) throw attachment_gone();
    ar.res.set_header("Content-Disposition", attachment_disposition(a->filename));
    ar.res.set_header("X-Content-Type-Options", "nosniff");
    ar.res.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
    ar.res.set_content(a->bytes, safe_content_type(a->content_type));
  });

  on_account(svr, "GET", "/attachments-zip", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    struct Source {
      json listed;
      std::string raw, subject;
      int64_t date_ms = 0;
    };
    auto src = ctx_.db.read([&](Conn& c) -> std::optional<Source> {
      Folder f = query_folder(c, ar);
      auto d = message_detail(c, f, uid);
      if (!d) return std::nullopt;
      auto s = c.prepare("SELECT date_ms FROM messages WHERE folder_id = ? AND uid = ?");
      s.args(f.id, uid);
      s.step();
      return Source{(*d)["attachments"], message_raw(c, f, uid).value_or(""), (*d)["subject"], s.i64(0)};
    });
    if (!src) throw message_gone();
    if (src->listed.empty()) throw ApiError(404, "no_attachments", "Bu postada ek yok.", "This message has no attachments.");
    // The archive holds what the attachment box lists (inline images the body shows are not in it).
    auto contents = attachment_contents(src->raw);
    ZipWriter zip;
    for (auto& a : src->listed) {
      size_t i = a["index"].get<size_t>();
      if (i >= contents.size()) continue;
      if (!zip.add(contents[i].filename, contents[i].bytes, src->date_ms))
        throw ApiError(413, "too_large", "Ekler tek arşive sığmayacak kadar büyük.", "The attachments are too large for one archive.");
    }
    std::string name = download_name(src->subject, "ekler") + ".zip";
    ar.res.set_header("Content-Disposition", attachment_disposition(name));
    ar.res.set_header("X-Content-Type-Options", "nosniff");
    ar.res.set_content(zip.finish(), "application/zip");
  });

  // ---- uid actions ----
  on_account(svr, "POST", "/flags", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uids", "seen", "flagged", "answered"});
    std::string name = req_string(body, "folder", 1000);
    auto uids = parse_uids(body);
    std::optional<std::pair<std::string, bool>> change;
    for (const char* flag : {"seen", "flagged", "answered"}) {
      if (auto v = opt_bool(body, flag)) {
        if (change) throw bad_input("Tek istekte yalnız bir işaret değiştirilebilir.", "Only one flag can be changed per request.");
        change = std::make_pair(std::string(flag), *v);
      }
    }
    if (!change) throw bad_input("'seen' ya da 'flagged' gerekli.", "'seen' or 'flagged' is required.");
    ctx_.db.write([&](Conn& c) { set_flag(c, require_folder(c, ar.account.id, name), uids, change->first, change->second); });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/move", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uids", "to"});
    std::string name = req_string(body, "folder", 1000);
    std::string to = req_string(body, "to", 1000);
    auto uids = parse_uids(body);
    ctx_.db.write([&](Conn& c) {
      Folder from = require_folder(c, ar.account.id, name);
      Folder target = require_folder(c, ar.account.id, to);
      move_messages(c, ar.account.id, from, uids, target);
    });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/delete", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uids", "permanent"});
    std::string name = req_string(body, "folder", 1000);
    auto uids = parse_uids(body);
    bool permanent = opt_bool(body, "permanent").value_or(false);
    ctx_.db.write([&](Conn& c) {
      Folder f = require_folder(c, ar.account.id, name);
      // Outside Trash, Junk and Drafts a plain delete is a move to Trash.
      if (permanent || is_permanent_delete_folder(f)) delete_messages(c, f, uids);
      else move_messages(c, ar.account.id, f, uids, require_folder(c, ar.account.id, "trash"));
    });
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/spam", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uids", "kind", "list", "scope"});
    std::string name = req_string(body, "folder", 1000);
    auto uids = parse_uids(body);
    std::string kind = req_string(body, "kind", 10);
    if (kind != "spam" && kind != "ham") throw bad_input("'kind' spam ya da ham olmalı.", "'kind' must be spam or ham.");
    bool list = opt_bool(body, "list").value_or(false);
    std::string scope = opt_string(body, "scope", 20).value_or("address");
    if (scope != "address" && scope != "domain")
      throw bad_input("'scope' address ya da domain olmalı.", "'scope' must be address or domain.");
    json out = ctx_.db.write([&](Conn& c) {
      Folder f = require_folder(c, ar.account.id, name);
      require_uids(c, f, uids);
      std::vector<std::string> senders;
      int64_t now = server_clock().now_ms();
      auto s = c.prepare("SELECT message_id, from_addr FROM messages WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))");
      s.args(f.id, json(uids).dump());
      while (s.step()) {
        c.prepare("INSERT INTO spam_reports(account_id, kind, message_id, from_addr, created_at) VALUES (?,?,?,?,?)")
            .args(ar.account.id, kind, s.text(0), s.text(1), now)
            .run();
        if (!s.text(1).empty() && std::find(senders.begin(), senders.end(), lower_ascii(s.text(1))) == senders.end())
          senders.push_back(lower_ascii(s.text(1)));
      }
      move_messages(c, ar.account.id, f, uids, require_folder(c, ar.account.id, kind == "spam" ? "junk" : "inbox"));
      json o = json::object();
      if (list) {
        ListAddResult total;
        for (auto& addr : senders) {
          auto pattern = normalize_sender_pattern(scope == "domain" ? "*@" + domain_of(addr) : addr);
          if (!pattern) continue;
          auto r = add_sender_pattern(c, ar.account.id, ar.account.email, kind == "spam" ? "blocked" : "trusted", *pattern);
          total.full = total.full || r.full;
          if (r.refused && !total.refused) total.refused = r.refused;
          total.added.insert(total.added.end(), r.added.begin(), r.added.end());
        }
        o["list"] = list_answer(total, ar.caller.lang);
      }
      return o;
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "POST", "/mdn", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "send"});
    std::string name = req_string(body, "folder", 1000);
    int64_t uid = body_uid(body);
    bool send = req_bool(body, "send");
    struct Pending {
      std::string to, message_id, subject;
    };
    auto pending = ctx_.db.write([&](Conn& c) -> std::optional<Pending> {
      Folder f = require_folder(c, ar.account.id, name);
      auto s = c.prepare("SELECT read_receipt_to, mdn_sent, message_id, subject FROM messages WHERE folder_id = ? AND uid = ?");
      s.args(f.id, uid);
      if (!s.step()) throw message_gone();
      if (s.is_null(0))
        throw ApiError(409, "no_receipt_request", "Bu posta okundu bilgisi istemiyor.", "This message does not ask for a read receipt.");
      if (s.i64(1) != 0) return std::nullopt;  // answered before: never a second receipt
      Pending p{s.text(0), s.text(2), s.text(3)};
      c.prepare("UPDATE messages SET mdn_sent = 1 WHERE folder_id = ? AND uid = ?").args(f.id, uid).run();
      return p;
    });
    if (pending && send && looks_like_address(pending->to)) {
      ReceiptInput in;
      in.from_name = ar.account.display_name;
      in.from_address = ar.account.email;
      in.to = lower_ascii(pending->to);
      in.original_message_id = pending->message_id;
      for (char ch : pending->subject) in.original_subject += (ch == '\r' || ch == '\n') ? ' ' : ch;
      in.now_ms = server_clock().now_ms();
      bool clean = true;
      for (unsigned char ch : in.to) clean = clean && ch > 0x20 && ch != '<' && ch != '>' && ch != '"';
      if (clean) ctx_.store.route(ar.account.id, build_read_receipt(in), {in.to});
    }
    send_no_content(ar.res);
  });

  // ---- trusted and blocked senders ----
  for (auto [suffix, kind] : {std::pair<const char*, const char*>{"/whitelist", "trusted"}, {"/blacklist", "blocked"}}) {
    std::string k = kind;
    on_account(svr, "GET", suffix, [this, k](AccountRequest& ar) {
      json out = ctx_.db.read([&](Conn& c) {
        json items = json::array();
        auto s = c.prepare("SELECT pattern FROM sender_lists WHERE account_id = ? AND kind = ? ORDER BY pattern");
        s.args(ar.account.id, k);
        while (s.step()) {
          std::string p = s.text(0);
          bool domain = p.rfind("*@", 0) == 0;
          items.push_back({{"display", domain ? p.substr(2) : p}, {"pattern", p}, {"type", domain ? "domain" : "address"},
                           {"legacy", false}});
        }
        int64_t n = static_cast<int64_t>(items.size());
        return json{{"stats", {{"total", n}, {"limit", kSenderListLimit}, {"can_add", n < kSenderListLimit}}}, {"items", items}};
      });
      send_json(ar.res, 200, out);
    });
    on_account(svr, "POST", suffix, [this, k](AccountRequest& ar) {
      json body = parse_object_body(ar.req);
      only_keys(body, {"pattern"});
      auto pattern = normalize_sender_pattern(req_string(body, "pattern", 254));
      if (!pattern)
        throw bad_input("'pattern' bir e-posta adresi ya da *@alanadi olmalı.", "'pattern' must be an address or *@domain.");
      auto r = ctx_.db.write([&](Conn& c) { return add_sender_pattern(c, ar.account.id, ar.account.email, k, *pattern); });
      if (r.refused) throw *r.refused;
      if (r.full) throw ApiError(409, "list_full", "Liste dolu.", "The list is full.");
      send_no_content(ar.res);
    });
    on_account(svr, "DELETE", suffix, [this, k](AccountRequest& ar) {
      auto pattern = normalize_sender_pattern(ar.req.get_param_value("pattern"));
      if (!pattern) throw bad_input("'pattern' geçersiz.", "'pattern' is invalid.");
      ctx_.db.write([&](Conn& c) {
        c.prepare("DELETE FROM sender_lists WHERE account_id = ? AND kind = ? AND pattern = ?").args(ar.account.id, k, *pattern).run();
      });
      send_no_content(ar.res);
    });
  }

  // ---- address book: lookup and quick add ----
  on_account(svr, "POST", "/addressbook/lookup", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"addresses"});
    auto it = body.find("addresses");
    if (it == body.end() || !it->is_array() || it->size() > 50)
      throw bad_input("'addresses' en çok 50 adreslik bir liste olmalı.", "'addresses' must be a list of at most 50 addresses.");
    std::vector<std::string> addrs;
    for (auto& a : *it) {
      if (!a.is_string() || a.get<std::string>().size() > 254)
        throw bad_input("'addresses' yalnız adres içermeli.", "'addresses' must hold addresses only.");
      addrs.push_back(lower_ascii(trim(a.get<std::string>())));
    }
    json found = ctx_.db.read([&](Conn& c) {
      json f = json::object();
      for (auto& a : addrs) {
        auto s = c.prepare("SELECT contact_id FROM contact_emails WHERE account_id = ? AND address = ? LIMIT 1");
        s.args(ar.account.id, a);
        if (s.step()) f[a] = s.text(0);
      }
      return f;
    });
    send_json(ar.res, 200, {{"found", found}});
  });
  on_account(svr, "POST", "/addressbook/contacts/quick", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"address", "name"});
    std::string address = lower_ascii(trim(req_string(body, "address", 254)));
    std::string name = opt_name(body, "name", 200).value_or("");
    if (!normalize_sender_pattern(address) || address.rfind("*@", 0) == 0)
      throw bad_input("'address' geçerli bir e-posta adresi olmalı.", "'address' must be a valid email address.");
    json out = ctx_.db.write([&](Conn& c) {
      auto s = c.prepare("SELECT contact_id FROM contact_emails WHERE account_id = ? AND address = ? LIMIT 1");
      s.args(ar.account.id, address);
      if (s.step()) return json{{"created", false}, {"contact", {{"id", s.text(0)}}}};
      // The address book keeps names of at most 120 characters.
      json rec = {{"displayName", utf8_truncate(name, 120)}, {"emails", {{{"label", "other"}, {"value", address}}}}};
      std::string id = add_contact(c, ar.account.id, rec, "mail", server_clock().now_ms());
      return json{{"created", true}, {"contact", {{"id", id}, {"name", name.empty() ? address : name}}}};
    });
    send_json(ar.res, 200, out);
  });
}

}  // namespace ov
