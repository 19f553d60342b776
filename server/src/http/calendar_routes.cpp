// Invitations in mail and the calendar requests their card makes: the iTIP answer sent to
// the organiser, adding the event to the calendar, applying a cancellation, and finding an
// event by its iCalendar UID.
#include "calendar/events.h"
#include "calendar/invite.h"
#include "http/api.h"
#include "mail/detail.h"
#include "mail/mailbox.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

struct MailInvite {
  Invite invite;
  std::string ics, message_id;
};

// The invitation in the message named by the body's folder and uid.
MailInvite mail_invite(Conn& c, const AccountRequest& ar, const json& body) {
  Folder f = require_folder(c, ar.account.id, req_string(body, "folder", 1000));
  int64_t uid = body_uid(body);
  auto s = c.prepare("SELECT message_id FROM messages WHERE folder_id = ? AND uid = ?");
  s.args(f.id, uid);
  if (!s.step()) throw message_gone();
  MailInvite mi;
  mi.message_id = s.text(0);
  auto ics = message_calendar_text(c, f, uid);
  if (!ics) throw ApiError(404, "no_invitation", "Bu postada davet yok.", "This message holds no invitation.");
  auto inv = parse_invite(*ics);
  if (!inv || inv->uid.empty())
    throw ApiError(422, "invalid_invitation", "Davet okunamadı.", "The invitation could not be read.");
  mi.invite = std::move(*inv);
  mi.ics = std::move(*ics);
  return mi;
}

std::optional<std::string> body_status(const json& body) {
  auto status = opt_string(body, "status", 20);
  if (status && !partstat_of(*status))
    throw bad_input("'status' accepted, tentative ya da declined olmalı.", "'status' must be accepted, tentative or declined.");
  return status;
}

ApiError is_a_reply() {
  return ApiError(409, "invitation_reply", "Bu posta bir davete verilen yanıt; kendisine yanıt verilemez.",
                  "This message answers an invitation; it cannot be answered itself.");
}

const char* status_word(const std::string& status) {
  return status == "accepted" ? "Katılıyor" : status == "tentative" ? "Belki" : "Katılmıyor";
}

}  // namespace

void Api::install_calendar(httplib::Server& svr) {
  on_account(svr, "POST", "/invite-reply", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "status"});
    auto status = body_status(body);
    if (!status) throw bad_input("'status' alanı gerekli.", "'status' is required.");
    MailInvite mi = ctx_.db.read([&](Conn& c) { return mail_invite(c, ar, body); });
    const Invite& inv = mi.invite;
    if (inv.method == "REPLY") throw is_a_reply();
    if (inv.cancelled)
      throw ApiError(409, "invitation_cancelled", "Bu etkinlik iptal edildi; yanıt verilemez.",
                     "This event was cancelled; it cannot be answered.");
    if (inv.organizer.email.empty())
      throw ApiError(409, "no_organizer", "Davette düzenleyenin adresi yok.", "The invitation has no organiser address.");
    int64_t now = server_clock().now_ms();
    auto cal = build_reply_calendar(mi.ics, ar.account.email, ar.account.display_name, *partstat_of(*status), now);
    if (!cal) throw ApiError(422, "invalid_invitation", "Davet okunamadı.", "The invitation could not be read.");

    OutgoingMail m;
    m.from_name = ar.account.display_name;
    m.from_address = ar.account.email;
    m.to = {Recipient{inv.organizer.name, inv.organizer.email}};
    std::string who = ar.account.display_name.empty() ? ar.account.email : ar.account.display_name;
    m.subject = std::string(status_word(*status)) + ": " + (inv.summary.empty() ? "Etkinlik" : utf8_truncate(inv.summary, 200));
    m.text = who + " davete yanıt verdi: " + status_word(*status) + "\n";
    if (auto id = clean_message_id(mi.message_id)) {
      m.in_reply_to = *id;
      m.references = {*id};
    }
    m.calendar = OutgoingMail::Calendar{"REPLY", *cal};
    send_now(ar.account, m);
    ctx_.db.write([&](Conn& c) { remember_reply(c, ar.account.id, inv.uid, *status, now); });
    send_json(ar.res, 200, {{"status", *status}, {"to", inv.organizer.email}});
  });

  on_account(svr, "POST", "/calendar/from-invite", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "status"});
    auto status = body_status(body);
    ctx_.db.write([&](Conn& c) {
      MailInvite mi = mail_invite(c, ar, body);
      if (mi.invite.method == "REPLY") throw is_a_reply();
      if (mi.invite.start.empty())
        throw ApiError(422, "invalid_invitation", "Etkinlik zamanı okunamadı", "The event's time could not be read");
      save_invite_event(c, ar.account.id, mi.invite, status, server_clock().now_ms());
    });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/calendar/invite-cancel", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "mode"});
    std::string mode = req_string(body, "mode", 10);
    if (mode != "mark" && mode != "delete") throw bad_input("'mode' mark ya da delete olmalı.", "'mode' must be mark or delete.");
    ctx_.db.write([&](Conn& c) {
      MailInvite mi = mail_invite(c, ar, body);
      // Only a cancellation the organiser sent removes the event from here.
      if (!mi.invite.cancelled)
        throw ApiError(409, "not_cancelled", "Bu davet bir iptal bildirimi değil.", "This invitation is not a cancellation.");
      cancel_invite_event(c, ar.account.id, mi.invite.uid, mode, server_clock().now_ms());
    });
    send_no_content(ar.res);
  });

  on_account(svr, "GET", "/calendar/by-uid", [this](AccountRequest& ar) {
    std::string uid = ar.req.get_param_value("uid");
    if (trim(uid).empty() || uid.size() > 500) throw bad_input("'uid' gerekli (en çok 500 karakter).", "'uid' is required (at most 500 characters).");
    auto ev = ctx_.db.read([&](Conn& c) { return event_by_uid(c, ar.account.id, uid); });
    send_json(ar.res, 200, {{"event", ev ? *ev : json(nullptr)}});
  });
}

}  // namespace ov
