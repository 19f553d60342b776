// Drafts, sending and the attachments of a draft being continued.
#include <cstdio>
#include <mutex>

#include "auth/accounts.h"
#include "delivery/queue.h"
#include "delivery/tracking.h"
#include "http/api.h"
#include "mail/scheduled.h"
#include "mail/compose.h"
#include "mail/detail.h"
#include "mail/followups.h"
#include "mail/mailbox.h"
#include "mail/sending.h"
#include "mail/suppression.h"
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

ApiError suspended_error() {
  return ApiError(403, "sending_suspended", "Hesabınız şu an gönderime kapalı.", "Sending is suspended for your account.");
}

ApiError limit_error(bool domain, int64_t limit, const std::string& dom) {
  std::string n = std::to_string(limit);
  if (domain)
    return ApiError(429, "rate_limited",
                    dom + " alan adının son 24 saatteki gönderim sınırına (" + n + " posta) ulaşıldı. Postanız gönderilmedi, bekletiliyor.",
                    "The domain " + dom + " has reached its sending limit (" + n + " messages in 24 hours). Your message was not sent and is being held.");
  return ApiError(429, "rate_limited",
                  "Son 24 saatteki gönderim sınırınıza (" + n + " posta) ulaştınız. Postanız gönderilmedi, bekletiliyor.",
                  "You have reached your sending limit (" + n + " messages in 24 hours). Your message was not sent and is being held.");
}

OutgoingMail read_body(AccountRequest& ar, bool for_draft) {
  OutgoingMail m = parse_send_body(parse_object_body(ar.req), for_draft);
  m.from_address = ar.account.email;
  if (m.from_name.empty()) m.from_name = ar.account.display_name;
  return m;
}

}  // namespace

// A send is one transaction: the limits are read and the send counted, the recipients of this
// service get the message, outside ones are queued, the copy goes into Sent and a follow-up is
// registered together, so that a stop at any point either sent it whole or not at all.
// `committing` runs inside that transaction once the send's outcome is settled: it goes out,
// or a daily limit holds it in the outgoing quarantine. It may throw to call the send off
// (nothing is sent, nothing held).
json Api::send_now(const Account& account, const OutgoingMail& m, const std::function<void(Conn&)>& committing) {
  std::vector<std::string> recipients = all_recipients(m);
  BuildExtras x = ctx_.db.read([&](Conn& c) { return load_extras(c, account.id, m); });
  check_size(m, x, attachment_limit(ctx_.db));
  int64_t now = server_clock().now_ms();
  BuiltMessage delivered = build_outgoing(m, x, false, now);
  BuiltMessage kept = build_outgoing(m, x, true, now, delivered.message_id);

  struct Outcome {
    std::optional<ApiError> refused;
    json results = json::array();
    json sent = nullptr;
    Delivered touched;
  };
  Outcome o = ctx_.db.write([&](Conn& c) {
    Outcome o;
    // Suspension, limits and the suppression list are read and the send is counted in the
    // same transaction, so two sends at once cannot both pass the last free place of a limit.
    SendingState st = sending_state(c, account, now);
    if (st.suspend_email || st.suspend_domain) {
      o.refused = suspended_error();
      return o;
    }
    if (st.email_sent >= st.email_limit || st.domain_sent >= st.domain_limit) {
      bool dom = st.email_sent < st.email_limit;
      if (committing) committing(c);
      hold_outgoing(c, account.id, dom ? "DOMAIN_LIMIT_EXCEEDED" : "EMAIL_LIMIT_EXCEEDED", recipients, m.subject,
                    kept.raw, now);
      o.refused = limit_error(dom, dom ? st.domain_limit : st.email_limit, st.domain);
      return o;
    }
    std::vector<std::string> deliver_to, suppressed;
    for (auto& r : recipients) (find_suppression(c, r) ? suppressed : deliver_to).push_back(r);
    if (!suppressed.empty()) {
      hold_outgoing(c, account.id, "BOUNCE_SUPPRESSED", suppressed, m.subject, kept.raw, now);
      track_held(c, account.id, delivered.message_id, m.subject, suppressed, now);
    }
    if (committing) committing(c);
    if (deliver_to.empty()) {
      for (auto& a : suppressed) o.results.push_back({{"address", a}, {"status", "suppressed"}});
      return o;
    }
    record_send(c, account, now);
    std::vector<std::string> got;
    // Each recipient's delivery is tracked from the moment it is routed; outside ones wait in
    // the outbound queue.
    auto routed = ctx_.store.route_in(c, account.id, delivered.raw, deliver_to, o.touched,
                                      [&](Conn& rc, const std::vector<RouteResult>& r, int64_t outbound_id) {
                                        track_routed(rc, account.id, delivered.message_id, m.subject, r, outbound_id, now);
                                      });
    for (auto& r : routed) {
      o.results.push_back({{"address", r.address}, {"status", r.status}});
      if (r.status == "internal") got.push_back(r.address);
    }
    StoreOptions opt;
    opt.folder = "sent";
    opt.seen = true;
    Stored copy = store_message(c, account.id, kept.raw, opt);
    link_sent_copy(c, account.id, delivered.message_id, copy.message_pk);
    if (m.reply_source) {
      // The message answered gets its flag; one that is gone meanwhile changes nothing.
      auto f = find_folder(c, account.id, m.reply_source->folder);
      if (f) {
        auto s = c.prepare("SELECT 1 FROM messages WHERE folder_id = ? AND uid = ?");
        s.args(f->id, m.reply_source->uid);
        if (s.step()) set_flag(c, *f, {m.reply_source->uid}, "answered", true);
      }
    }
    o.sent = json{{"folder", copy.folder}, {"uid", copy.uid}};
    for (auto& a : suppressed) o.results.push_back({{"address", a}, {"status", "suppressed"}});
    // A delivery notification, when asked for, for the recipients of this service that got it
    // (mail for outside domains is only queued here; its report would come from farther on).
    if (m.dsn && !got.empty())
      ctx_.store.route_in(c, account.id, delivered_report(account.email, got, delivered.raw, now), {account.email}, o.touched);
    // A follow-up reminder waits in the account's scheduled items until its day or a reply.
    if (m.follow_up_days) {
      FollowUp f{account.id, m.subject, delivered.message_id, addresses_of(m.to), copy.message_pk, now,
                 now + int64_t(*m.follow_up_days) * 86400000};
      add_follow_up(c, new_item_id(), f);
    }
    return o;
  });
  if (o.refused) throw *o.refused;
  if (ctx_.outbound) ctx_.outbound->wake();
  ctx_.store.announce(o.touched);
  return {{"messageId", delivered.message_id}, {"sent", o.sent}, {"results", o.results}};
}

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

  // Sends: local recipients get the message at once, outside domains go to the outbound queue,
  // and a copy (with Bcc) is kept in Sent. A suspended account or domain sends nothing; over a
  // daily limit the message is held; suppressed recipients are held back from the others.
  // A repeated sendId answers the first attempt's result and sends nothing again.
  on_account(svr, "POST", "/send", [this](AccountRequest& ar) {
    OutgoingMail m = read_body(ar, false);
    if (m.send_id) {
      if (auto prior = claim_send_id(ctx_.db, ar.account.id, *m.send_id, server_clock().now_ms())) {
        if (!prior->status) {
          // The first attempt is still running; it either sends or fails on its own.
          send_json(ar.res, 200, {{"duplicate", true}, {"pending", true}});
          return;
        }
        if (*prior->status >= 400) {
          json a = prior->answer.is_object() ? prior->answer : json::object();
          throw ApiError(*prior->status, a.value("code", std::string("server_error")), a.value("tr", std::string("Hata")),
                         a.value("en", std::string("Error")));
        }
        json a = prior->answer.is_object() ? prior->answer : json::object();
        a["duplicate"] = true;
        send_json(ar.res, 200, a);
        return;
      }
      try {
        json out = send_now(ar.account, m);
        finish_send_id(ctx_.db, ar.account.id, *m.send_id, 200, out);
        send_json(ar.res, 200, out);
      } catch (const ApiError& e) {
        // A held message stays held: a replay must not hold (or send) it a second time.
        if (e.status == 429) finish_send_id(ctx_.db, ar.account.id, *m.send_id, e.status,
                                            {{"code", e.code}, {"tr", e.text_tr}, {"en", e.text_en}});
        else release_send_id(ctx_.db, ar.account.id, *m.send_id);
        throw;
      } catch (...) {
        release_send_id(ctx_.db, ar.account.id, *m.send_id);
        throw;
      }
      return;
    }
    send_json(ar.res, 200, send_now(ar.account, m));
  });

  on_account(svr, "GET", "/draft-attachments", [this](AccountRequest& ar) {
    std::string folder = required_query(ar.req, "folder");
    int64_t uid = query_uid(ar.req);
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
