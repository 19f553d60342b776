// Mailbox management: the vacation responder, forwarding, tidying read receipts and the
// automatic cleanup of Trash and Spam; and what delivery does with the first two.
#include "http/api.h"
#include "manage/manage.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

namespace ov {

namespace {

std::optional<int64_t> opt_seconds(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 253402300799LL)
    throw bad_input(std::string("'") + key + "' Unix saniyesi ya da null olmalı.", std::string("'") + key + "' must be Unix seconds or null.");
  return it->get<int64_t>();
}

int days_field(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer() ||
      std::find(kCleanupDays.begin(), kCleanupDays.end(), it->get<int>()) == kCleanupDays.end())
    throw bad_input(std::string("'") + key + "' 0, 7, 14, 30, 60 ya da 90 olmalı.", std::string("'") + key + "' must be 0, 7, 14, 30, 60 or 90.");
  return it->get<int>();
}

json autoclean_json(const AutoClean& a) {
  json last = nullptr;
  if (a.last_at) last = {{"at", *a.last_at}, {"trash", a.last_trash}, {"junk", a.last_junk}};
  return {{"available", true}, {"options", kCleanupDays}, {"trashDays", a.trash_days}, {"junkDays", a.junk_days}, {"last", last}};
}

}  // namespace

void Api::install_manage(httplib::Server& svr) {
  ctx_.store.set_delivery_hook([this](const std::string& account_id, const std::string& raw) {
    try {
      auto after = ctx_.db.write([&](Conn& c) { return after_delivery(c, account_id, raw, server_clock().now_ms()); });
      if (after.reply) ctx_.store.route(account_id, after.reply->second, {after.reply->first});
      if (!after.forward_to.empty()) ctx_.store.route(account_id, after.forward_raw, after.forward_to);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvane-server: after delivery to %s: %s\n", account_id.c_str(), e.what());
    }
  });

  on_account(svr, "GET", "/manage", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) {
      AutoReply a = load_autoreply(c, ar.account.id);
      return json{{"supported", true},
                  {"autoreply",
                   {{"enabled", a.enabled}, {"subject", a.subject}, {"body", a.body},
                    {"start", a.start ? json(*a.start) : json(nullptr)}, {"stop", a.stop ? json(*a.stop) : json(nullptr)}}},
                  {"forwards", load_forwards(c, ar.account.id)},
                  {"forwardsBlocked", ar.account.filters_blocked}};
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "PUT", "/autoreply", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"enabled", "subject", "body", "fromName", "start", "stop"});
    AutoReply a;
    a.enabled = opt_bool(body, "enabled").value_or(false);
    a.subject = opt_name(body, "subject", 200).value_or("");
    a.body = opt_string(body, "body", 20000).value_or("");
    a.from_name = opt_name(body, "fromName", 100).value_or("");
    a.start = opt_seconds(body, "start");
    a.stop = opt_seconds(body, "stop");
    if (a.enabled && trim(a.body).empty()) throw bad_input("Otomatik yanıt metni boş olamaz.", "The auto-reply text cannot be empty.");
    if (a.start && a.stop && *a.stop < *a.start)
      throw bad_input("Bitiş tarihi başlangıçtan önce olamaz.", "The end date cannot be before the start.");
    ctx_.db.write([&](Conn& c) { save_autoreply(c, ar.account.id, a); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/forwards", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"to", "password"});
    std::string to = lower_ascii(trim(req_string(body, "to", 254)));
    std::string password = opt_string(body, "password", 1024).value_or("");
    if (ar.account.filters_blocked)
      throw ApiError(403, "forwards_blocked", "Bu hesapta yönlendirme oluşturma kapalı.", "Forwarding is turned off for this account.");
    if (!looks_like_address(to)) throw bad_input("Geçersiz yönlendirme adresi.", "Invalid forwarding address.");
    if (to == ar.account.email) throw bad_input("Posta kendi adresine yönlendirilemez.", "Mail cannot be forwarded to its own address.");
    if (password.empty()) throw bad_input("Mevcut şifreniz gerekli.", "Your current password is required.");
    prove_password(ar, password);
    bool ok = ctx_.db.write([&](Conn& c) { return add_forward(c, ar.account.id, to); });
    if (!ok)
      throw ApiError(409, "list_full", "En çok " + std::to_string(kMaxForwards) + " yönlendirme eklenebilir.",
                     "At most " + std::to_string(kMaxForwards) + " forwarding addresses can be added.");
    send_no_content(ar.res);
  });

  on_account(svr, "DELETE", "/forwards", [this](AccountRequest& ar) {
    std::string to = lower_ascii(trim(ar.req.get_param_value("to")));
    if (to.empty() || to.size() > 254) throw bad_input("'to' gerekli.", "'to' is required.");
    ctx_.db.write([&](Conn& c) { remove_forward(c, ar.account.id, to); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/receipts/tidy", [this](AccountRequest& ar) {
    int64_t moved = ctx_.db.write([&](Conn& c) { return tidy_receipts(c, ar.account.id); });
    if (moved) ctx_.hub.publish_mail(ar.account.id, "moved");
    send_json(ar.res, 200, {{"moved", moved}});
  });

  on_account(svr, "GET", "/autoclean", [this](AccountRequest& ar) {
    json out = ctx_.db.read([&](Conn& c) { return autoclean_json(load_autoclean(c, ar.account.id)); });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "PUT", "/autoclean", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"trashDays", "junkDays"});
    int trash = days_field(body, "trashDays"), junk = days_field(body, "junkDays");
    json out = ctx_.db.write([&](Conn& c) {
      save_autoclean_days(c, ar.account.id, trash, junk);
      return autoclean_json(load_autoclean(c, ar.account.id));
    });
    send_json(ar.res, 200, out);
  });
}

}  // namespace ov
