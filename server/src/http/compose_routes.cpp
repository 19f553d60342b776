// Drafts, sending and the attachments of a draft being continued.
#include "auth/accounts.h"
#include "http/api.h"
#include "mail/compose.h"
#include "mail/detail.h"
#include "mail/mailbox.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError source_gone() { return ApiError(404, "not_found", "Bu posta artık yok.", "This message no longer exists."); }

// The size limit of attachments from the web-mail configuration (MB of 1 048 576 bytes).
size_t attachment_limit(Db& db) {
  json over = setting_get(db, "webmail_config", json::object());
  int64_t mb = 25;
  if (over.contains("genel") && over["genel"].is_object() && over["genel"].contains("ek_en_buyuk_mb") &&
      over["genel"]["ek_en_buyuk_mb"].is_number_integer())
    mb = std::clamp<int64_t>(over["genel"]["ek_en_buyuk_mb"].get<int64_t>(), 1, 1024);
  return static_cast<size_t>(mb) << 20;
}

// The file name of an attached original: its subject without characters file systems refuse.
std::string original_file_name(const std::string& subject) {
  std::string s;
  bool gap = false;
  for (unsigned char ch : subject) {
    bool bad = ch < 0x20 || ch == 0x7f || std::strchr("\\/:*?\"<>|", ch) || ch == ' ' || ch == '\t';
    if (bad) {
      gap = true;
      continue;
    }
    if (gap && !s.empty()) s += ' ';
    gap = false;
    s += static_cast<char>(ch);
  }
  s = utf8_truncate(s, 80);
  s = trim(s);
  return (s.empty() ? std::string("posta") : s) + ".eml";
}

// Reads what a forward or an attached original takes from the sender's own mailbox.
BuildExtras load_extras(Conn& c, const std::string& account_id, const OutgoingMail& m) {
  BuildExtras x;
  if (m.forward_source && !m.forward_attachments.empty()) {
    Folder f = require_folder(c, account_id, m.forward_source->folder);
    auto raw = message_raw(c, f, m.forward_source->uid);
    if (!raw) throw source_gone();
    for (int64_t i : m.forward_attachments) {
      auto a = attachment_content(*raw, static_cast<size_t>(i));
      if (!a) throw ApiError(404, "not_found", "İletilecek ek bulunamadı.", "An attachment to forward was not found.");
      x.forwarded.push_back({a->filename.empty() ? "ek" : a->filename, a->content_type, std::move(a->bytes)});
    }
  }
  if (m.attach_original) {
    Folder f = require_folder(c, account_id, m.attach_original->folder);
    auto raw = message_raw(c, f, m.attach_original->uid);
    if (!raw) throw source_gone();
    auto p = parse_message(*raw);
    x.original_name = original_file_name(p ? p->subject : "");
    x.original_raw = std::move(*raw);
  }
  return x;
}

void check_size(const OutgoingMail& m, const BuildExtras& x, size_t limit) {
  size_t total = x.original_raw ? x.original_raw->size() : 0;
  for (auto& a : m.attachments) total += a.bytes.size();
  for (auto& a : x.forwarded) total += a.bytes.size();
  if (total > limit) {
    std::string mb = std::to_string(limit >> 20);
    throw ApiError(413, "too_large", "Ekler toplam " + mb + " MB'ı geçemez.", "Attachments cannot exceed " + mb + " MB in total.");
  }
}

OutgoingMail read_body(AccountRequest& ar, bool for_draft) {
  OutgoingMail m = parse_send_body(parse_object_body(ar.req), for_draft);
  m.from_address = ar.account.email;
  if (m.from_name.empty()) m.from_name = ar.account.display_name;
  return m;
}

}  // namespace

void Api::install_compose(httplib::Server& svr) {
  // Saves a draft (the same MIME a send would build, Bcc kept) and drops the draft it replaces.
  on_account(svr, "POST", "/drafts", [this](AccountRequest& ar) {
    OutgoingMail m = read_body(ar, true);
    BuildExtras x = ctx_.db.read([&](Conn& c) { return load_extras(c, ar.account.id, m); });
    check_size(m, x, attachment_limit(ctx_.db));
    BuiltMessage built = build_outgoing(m, x, true, server_clock().now_ms());
    int64_t uid = ctx_.db.write([&](Conn& c) {
      StoreOptions opt;
      opt.folder = "drafts";
      opt.seen = true;
      opt.draft = true;
      Stored st = store_message(c, ar.account.id, built.raw, opt);
      if (m.replace_uid && *m.replace_uid != st.uid) {
        Folder drafts = require_folder(c, ar.account.id, "drafts");
        auto s = c.prepare("SELECT 1 FROM messages WHERE folder_id = ? AND uid = ?");
        s.args(drafts.id, *m.replace_uid);
        if (s.step()) delete_messages(c, drafts, {*m.replace_uid});
      }
      return st.uid;
    });
    send_json(ar.res, 200, {{"uid", uid}});
  });

  // Sends: local recipients get the message at once, outside domains go on the outbound list,
  // and a copy (with Bcc) is kept in Sent.
  on_account(svr, "POST", "/send", [this](AccountRequest& ar) {
    OutgoingMail m = read_body(ar, false);
    std::vector<std::string> recipients = all_recipients(m);
    BuildExtras x = ctx_.db.read([&](Conn& c) {
      // An address on a domain this server hosts must be an account; nothing is sent otherwise.
      for (auto& r : recipients)
        if (domain_state(c, domain_of(r)) == "hosted" && !account_by_email(c, r))
          throw ApiError(400, "no_such_user", "Alıcı bulunamadı: " + r, "No such recipient: " + r);
      return load_extras(c, ar.account.id, m);
    });
    check_size(m, x, attachment_limit(ctx_.db));
    int64_t now = server_clock().now_ms();
    BuiltMessage delivered = build_outgoing(m, x, false, now);
    BuiltMessage kept = build_outgoing(m, x, true, now, delivered.message_id);
    auto results = ctx_.store.route(ar.account.id, delivered.raw, recipients);
    json sent = ctx_.db.write([&](Conn& c) {
      StoreOptions opt;
      opt.folder = "sent";
      opt.seen = true;
      Stored st = store_message(c, ar.account.id, kept.raw, opt);
      if (m.reply_source) {
        // The message answered gets its flag; one that is gone meanwhile changes nothing.
        auto f = find_folder(c, ar.account.id, m.reply_source->folder);
        if (f) {
          auto s = c.prepare("SELECT 1 FROM messages WHERE folder_id = ? AND uid = ?");
          s.args(f->id, m.reply_source->uid);
          if (s.step()) set_flag(c, *f, {m.reply_source->uid}, "answered", true);
        }
      }
      return json{{"folder", st.folder}, {"uid", st.uid}};
    });
    json res = json::array();
    for (auto& r : results) res.push_back({{"address", r.address}, {"status", r.status}});
    send_json(ar.res, 200, {{"messageId", delivered.message_id}, {"sent", sent}, {"results", res}});
  });

  on_account(svr, "GET", "/draft-attachments", [this](AccountRequest& ar) {
    std::string folder = ar.req.get_param_value("folder");
    std::string uv = ar.req.get_param_value("uid");
    if (folder.empty() || folder.size() > 1000) throw bad_input("'folder' gerekli.", "'folder' is required.");
    bool ok = !uv.empty() && uv.size() <= 10 && uv.find_first_not_of("0123456789") == std::string::npos;
    int64_t uid = ok ? std::stoll(uv) : 0;
    if (!ok || uid < 1 || uid > 4294967295LL)
      throw bad_input("'uid' 1 ile 4294967295 arasında bir tam sayı olmalı.", "'uid' must be an integer from 1 to 4294967295.");
    std::vector<size_t> only;
    for (auto& part : split(ar.req.get_param_value("only"), ',')) {
      if (part.empty()) continue;
      if (part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos)
        throw bad_input("'only' virgülle ayrılmış ek numaraları olmalı.", "'only' must be comma-separated attachment indices.");
      only.push_back(std::stoul(part));
    }
    auto raw = ctx_.db.read([&](Conn& c) { return message_raw(c, require_folder(c, ar.account.id, folder), uid); });
    if (!raw) throw source_gone();
    if (only.empty()) {
      auto p = parse_message(*raw);
      if (p)
        for (size_t i = 0; i < p->attachments.size(); ++i)
          if (!p->attachments[i].is_inline) only.push_back(i);
    }
    json list = json::array();
    for (size_t i : only) {
      auto a = attachment_content(*raw, i);
      if (!a) throw ApiError(404, "not_found", "Ek bulunamadı.", "Attachment not found.");
      list.push_back({{"filename", a->filename}, {"contentType", a->content_type}, {"content", base64_encode(a->bytes)},
                      {"size", a->bytes.size()}});
    }
    send_json(ar.res, 200, {{"attachments", list}});
  });
}

}  // namespace ov
