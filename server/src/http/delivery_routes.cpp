// Delivery tracking of sent mail (the sent folder's states, one message's recipients, finding
// the sent message of an alert), the link check and brand logos.
#include "delivery/tracking.h"
#include "http/api.h"
#include "mail/mailbox.h"
#include "quarantine/quarantine.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

// The host of an http(s) address in lower case, without user, port or a final dot.
std::optional<std::string> url_host(const std::string& url) {
  std::string low = lower_ascii(trim(url));
  size_t scheme = low.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  std::string rest = low.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest[0] == '[') rest = rest.substr(0, rest.find(']') + 1);
  else rest = rest.substr(0, rest.find(':'));
  while (!rest.empty() && rest.back() == '.') rest.pop_back();
  if (rest.empty()) return std::nullopt;
  return rest;
}

bool valid_logo_domain(const std::string& d) {
  if (d.empty() || d.size() > 253) return false;
  for (unsigned char ch : d)
    if (!(std::islower(ch) || std::isdigit(ch) || ch == '.' || ch == '-')) return false;
  return true;
}

}  // namespace

// Whether the address leads to a host of the operator's known-bad list (the classifier's).
json link_check_answer(Db& db, const std::string& url) {
  auto host = url_host(url);
  auto listed = host ? db.read([&](Conn& c) { return bad_host_covering(c, *host); }) : std::nullopt;
  if (!listed) return {{"listed", false}, {"category", nullptr}};
  return {{"listed", true}, {"category", listed->category ? json(*listed->category) : json(nullptr)}};
}

void Api::install_delivery(httplib::Server& svr) {
  on_account(svr, "POST", "/sent-status", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"items"});
    if (!body.contains("items") || !body["items"].is_array())
      throw bad_input("'items' bir liste olmalı.", "'items' must be a list.");
    if (body["items"].size() > 100) throw bad_input("En fazla 100 posta sorulabilir.", "At most 100 messages can be asked for.");
    json states = ctx_.db.read([&](Conn& c) { return sent_states(c, ar.account.id, body["items"]); });
    send_json(ar.res, 200, {{"states", states}});
  });

  on_account(svr, "GET", "/delivery", [this](AccountRequest& ar) {
    int64_t uid = query_uid(ar.req);
    json out = ctx_.db.read([&](Conn& c) {
      Folder f = query_folder(c, ar);
      auto s = c.prepare("SELECT id, message_id FROM messages WHERE folder_id = ? AND uid = ?");
      s.args(f.id, uid);
      if (!s.step()) throw message_gone();
      return message_recipients(c, ar.account.id, s.i64(0), s.text(1));
    });
    send_json(ar.res, 200, {{"recipients", out}});
  });

  on_account(svr, "GET", "/sent-locate", [this](AccountRequest& ar) {
    std::string to = trim(ar.req.get_param_value("to"));
    std::string tv = ar.req.get_param_value("time");
    if (to.empty() || to.size() > 320) throw bad_input("'to' gerekli.", "'to' is required.");
    if (tv.empty() || tv.size() > 16 || tv.find_first_not_of("0123456789") != std::string::npos)
      throw bad_input("'time' milisaniye olmalı.", "'time' must be milliseconds.");
    auto uid = ctx_.db.read([&](Conn& c) { return locate_sent(c, ar.account.id, to, std::stoll(tv)); });
    if (!uid) throw ApiError(404, "not_found", "Gönderilen posta bulunamadı.", "The sent message was not found.");
    send_json(ar.res, 200, {{"uid", *uid}});
  });

  on_account(svr, "POST", "/link-check", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"url"});
    std::string url = req_string(body, "url", 8192);
    send_json(ar.res, 200, link_check_answer(ctx_.db, url));
  });

  on_account(svr, "POST", "/brand-logos", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"domains"});
    if (!body.contains("domains") || !body["domains"].is_array() || body["domains"].size() > 60)
      throw bad_input("'domains' en fazla 60 alan adı olmalı.", "'domains' must be at most 60 domains.");
    std::string base = "https://" + ar.req.get_header_value("Host") + "/v1/bimi/";
    json logos = json::object();
    ctx_.db.read([&](Conn& c) {
      for (auto& d : body["domains"]) {
        if (!d.is_string() || !valid_logo_domain(d.get<std::string>())) continue;
        auto s = c.prepare("SELECT hex FROM brand_logos WHERE domain = ?");
        s.args(d.get<std::string>());
        if (s.step()) logos[d.get<std::string>()] = base + s.text(0) + ".svg";
      }
    });
    send_json(ar.res, 200, {{"logos", logos}});
  });

  // A verified brand logo; public like any image the page shows.
  svr.Get(R"(/v1/bimi/([0-9a-f]{32})\.svg)", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [this](const httplib::Request& rq, httplib::Response& rs) {
      std::string hex = rq.matches[1];
      auto svg = ctx_.db.read([&](Conn& c) -> std::optional<std::string> {
        auto s = c.prepare("SELECT svg FROM brand_logos WHERE hex = ?");
        s.args(hex);
        if (!s.step()) return std::nullopt;
        return s.text(0);
      });
      if (!svg) throw api_error(404, "not_found");
      rs.set_header("Cache-Control", "public, max-age=86400");
      rs.set_header("X-Content-Type-Options", "nosniff");
      rs.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
      rs.set_content(*svg, "image/svg+xml");
    });
  });
}

}  // namespace ov
