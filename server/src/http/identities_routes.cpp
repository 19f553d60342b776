// Sender identities, signature preferences and images, the shared company signature, message
// templates, and the public addresses of signature icons and images.
#include "http/api.h"
#include "identities/identities.h"
#include "identities/sig_icons.h"
#include "identities/templates.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError identity_gone() { return ApiError(404, "not_found", "Kimlik bulunamadı.", "Identity not found."); }
ApiError template_gone() { return ApiError(404, "not_found", "Şablon bulunamadı.", "Template not found."); }

// Ids this service mints: [A-Za-z0-9_-], at most 64.
std::string path_id(const httplib::Request& req) {
  std::string id = req.matches[2];
  if (id.empty() || id.size() > 64 || id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") !=
                                          std::string::npos)
    throw bad_input("Geçersiz kimlik.", "Invalid id.");
  return id;
}

// The public address of this service as the client reached it; the Host header is used only
// when it is a plain host name or address with an optional port.
std::string public_base(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  bool ok = !host.empty() && host.size() <= 255 &&
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") == std::string::npos;
  return "https://" + (ok ? host : std::string("localhost"));
}

void send_png(httplib::Response& res, const std::string& type, const std::string& bytes) {
  res.status = 200;
  res.set_header("Cache-Control", "public, max-age=86400");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(bytes, type.c_str());
}

}  // namespace

void Api::install_identities(httplib::Server& svr) {
  on_account(svr, "GET", "/identities", [this](AccountRequest& ar) {
    bool made = ctx_.db.read([&](Conn& c) { return has_identities(c, ar.account); });
    json out = made ? ctx_.db.read([&](Conn& c) { return identities_answer(c, ar.account); })
                    : ctx_.db.write([&](Conn& c) { return identities_answer(c, ar.account); });
    out["iconBase"] = public_base(ar.req) + "/sig";
    send_json(ar.res, 200, out);
  });
  on_account(svr, "POST", "/identities", [this](AccountRequest& ar) {
    IdentityInput in = parse_identity_body(parse_object_body(ar.req));
    json out = ctx_.db.write([&](Conn& c) { return create_identity(c, ar.account, in); });
    send_json(ar.res, 201, out);
  });
  on_account(svr, "PUT", "/identities/([^/]+)", [this](AccountRequest& ar) {
    std::string id = path_id(ar.req);
    IdentityInput in = parse_identity_body(parse_object_body(ar.req));
    if (!ctx_.db.write([&](Conn& c) { return update_identity(c, ar.account, id, in); })) throw identity_gone();
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", "/identities/([^/]+)", [this](AccountRequest& ar) {
    std::string id = path_id(ar.req);
    if (!ctx_.db.write([&](Conn& c) { return delete_identity(c, ar.account, id); })) throw identity_gone();
    send_no_content(ar.res);
  });
  on_account(svr, "POST", "/identities/([^/]+)/default", [this](AccountRequest& ar) {
    std::string id = path_id(ar.req);
    if (!ctx_.db.write([&](Conn& c) { return make_default_identity(c, ar.account, id); })) throw identity_gone();
    send_no_content(ar.res);
  });

  on_account(svr, "PUT", "/mail-prefs", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    json out = ctx_.db.write([&](Conn& c) {
      update_mail_prefs(c, ar.account.id, body);
      return mail_prefs(c, ar.account.id);
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/signature-images", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"base64"});
    std::string text = req_string(body, "base64", 600000);
    auto bytes = base64_decode(text);
    if (!bytes) throw bad_input("'base64' geçerli Base64 olmalı.", "'base64' must be valid Base64.");
    std::string name = ctx_.db.write([&](Conn& c) { return store_signature_image(c, ar.account.id, *bytes); });
    send_json(ar.res, 200, {{"url", public_base(ar.req) + "/sig-img/" + name}});
  });

  on_account(svr, "GET", "/domain-signature", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return domain_signature_answer(c, ar.account); }));
  });
  on_account(svr, "PUT", "/domain-signature", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    ctx_.db.write([&](Conn& c) { put_domain_signature(c, ar.account, body); });
    send_no_content(ar.res);
  });
  on_account(svr, "PUT", "/sig-personal", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    ctx_.db.write([&](Conn& c) { put_sig_personal(c, ar.account, body); });
    send_no_content(ar.res);
  });

  // Templates.
  on_account(svr, "GET", "/templates", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return templates_answer(c, ar.account.id); }));
  });
  on_account(svr, "POST", "/templates", [this](AccountRequest& ar) {
    TemplateInput in = parse_template_body(parse_object_body(ar.req));
    json out = ctx_.db.write([&](Conn& c) {
      create_template(c, ar.account.id, in);
      return templates_answer(c, ar.account.id);
    });
    send_json(ar.res, 201, out);
  });
  on_account(svr, "POST", "/templates/order", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"ids"});
    json out = ctx_.db.write([&](Conn& c) {
      order_templates(c, ar.account.id, body.value("ids", json()));
      return templates_answer(c, ar.account.id);
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "POST", "/templates/import-local", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"templates"});
    json out = ctx_.db.write([&](Conn& c) {
      import_local_templates(c, ar.account.id, body.value("templates", json::array()));
      return templates_answer(c, ar.account.id);
    });
    send_json(ar.res, 200, out);
  });
  on_account(svr, "PUT", "/templates/([^/]+)", [this](AccountRequest& ar) {
    std::string id = path_id(ar.req);
    TemplateInput in = parse_template_body(parse_object_body(ar.req));
    if (!ctx_.db.write([&](Conn& c) { return update_template(c, ar.account.id, id, in); })) throw template_gone();
    send_no_content(ar.res);
  });
  on_account(svr, "DELETE", "/templates/([^/]+)", [this](AccountRequest& ar) {
    std::string id = path_id(ar.req);
    if (!ctx_.db.write([&](Conn& c) { return delete_template(c, ar.account.id, id); })) throw template_gone();
    send_no_content(ar.res);
  });

  // Public: icons and uploaded images are shown to the recipients of the mail they are in.
  svr.Get(R"(/sig/([a-z-]{1,16})/([a-z]{1,16})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      auto png = signature_icon_png(rq.matches[1], rq.matches[2]);
      if (!png) throw api_error(404, "not_found");
      send_png(rs, "image/png", *png);
    });
  });
  svr.Get(R"(/sig-img/([a-z0-9]{24}\.(png|jpg|gif)))", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      std::string name = rq.matches[1];
      auto img = ctx_.db.read([&](Conn& c) { return signature_image(c, name); });
      if (!img) throw api_error(404, "not_found");
      send_png(rs, img->content_type, img->bytes);
    });
  });
}

}  // namespace ov
