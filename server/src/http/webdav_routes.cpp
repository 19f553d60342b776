// The user's WebDAV file store: connecting it (the password kept sealed), listing its folders,
// saving a mail attachment into it and fetching a file from it for a new message.
#include <cstdlib>

#include "http/api.h"
#include "mail/mailbox.h"
#include "mail/detail.h"
#include "mail/mime.h"
#include "util/crypto.h"
#include "util/text.h"
#include "webdav/webdav.h"

namespace ov {

namespace {

struct Connection {
  std::string url, username, password;
};

std::optional<Connection> load_connection(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT url, username, password_sealed FROM webdav_connections WHERE account_id = ?");
  s.args(account_id);
  if (!s.step()) return std::nullopt;
  Connection k{s.text(0), s.text(1), {}};
  if (!unseal(s.text(2), k.password)) return std::nullopt;
  return k;
}

// Tests start the server with ORVANE_WEBDAV_ALLOW_LOCAL=1 and the CA of their loopback store.
bool allow_local() {
  const char* v = std::getenv("ORVANE_WEBDAV_ALLOW_LOCAL");
  return v && std::string(v) == "1";
}
std::string ca_file() {
  const char* v = std::getenv("ORVANE_WEBDAV_CA_FILE");
  return v ? v : "";
}

ApiError store_error(const DavResult& r) {
  if (r.status == 401 || r.status == 403)
    return ApiError(400, "webdav_auth", "Depo kullanıcı adını ya da şifreyi kabul etmedi.", "The store did not accept the user name or password.");
  if (r.status == 404) return ApiError(404, "not_found", "Depoda böyle bir yer yok.", "No such place in the store.");
  if (r.status == 0)
    return ApiError(502, "webdav_unreachable", "Depoya bağlanılamadı.", "The store could not be reached.");
  return ApiError(502, "webdav_failed", "Depo isteği yanıtlamadı (" + std::to_string(r.status) + ").",
                  "The store refused the request (" + std::to_string(r.status) + ").");
}

DavClient client_for(const Connection& k) {
  auto t = parse_dav_url(k.url);
  if (!t || !dav_host_allowed(t->host, allow_local()))
    throw ApiError(400, "webdav_url", "Depo adresi kullanılamıyor.", "The store address cannot be used.");
  return DavClient(*t, k.username, k.password, ca_file());
}

}  // namespace

void Api::install_webdav(httplib::Server& svr) {
  on_account(svr, "GET", "/webdav", [this](AccountRequest& ar) {
    auto k = ctx_.db.read([&](Conn& c) { return load_connection(c, ar.account.id); });
    send_json(ar.res, 200, {{"connection", k ? json{{"url", k->url}, {"username", k->username}} : json(nullptr)}});
  });

  on_account(svr, "PUT", "/webdav", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"url", "username", "password"});
    Connection k{trim(req_string(body, "url", 2000)), trim(req_string(body, "username", 200)), req_string(body, "password", 1024)};
    auto t = parse_dav_url(k.url);
    if (!t) throw bad_input("Depo adresi https:// ile başlayan bir WebDAV adresi olmalı.", "The store address must be a WebDAV address beginning with https://.");
    if (!dav_host_allowed(t->host, allow_local()))
      throw bad_input("Bu adres yerel ya da özel bir ağda; bağlanılamaz.", "This address is on a local or private network; it cannot be used.");
    if (k.username.empty() || k.password.empty()) throw bad_input("Kullanıcı adı ve şifre gerekli.", "The user name and password are required.");
    // The connection is kept only once the store answered with these credentials.
    auto r = client_for(k).propfind("", 0);
    if (r.status != 207 && r.status != 200) throw store_error(r);
    ctx_.db.write([&](Conn& c) {
      c.prepare("INSERT INTO webdav_connections(account_id, url, username, password_sealed) VALUES (?,?,?,?) "
                "ON CONFLICT(account_id) DO UPDATE SET url = excluded.url, username = excluded.username, "
                "password_sealed = excluded.password_sealed")
          .args(ar.account.id, k.url, k.username, seal(k.password))
          .run();
    });
    send_no_content(ar.res);
  });

  on_account(svr, "DELETE", "/webdav", [this](AccountRequest& ar) {
    ctx_.db.write([&](Conn& c) { c.prepare("DELETE FROM webdav_connections WHERE account_id = ?").args(ar.account.id).run(); });
    send_no_content(ar.res);
  });

  auto connection = [this](AccountRequest& ar) {
    auto k = ctx_.db.read([&](Conn& c) { return load_connection(c, ar.account.id); });
    if (!k) throw ApiError(409, "webdav_none", "Bağlı bir dosya deposu yok.", "No file store is connected.");
    return *k;
  };

  on_account(svr, "GET", "/webdav/list", [connection](AccountRequest& ar) {
    auto path = clean_dav_path(ar.req.get_param_value("path"));
    if (!path) throw bad_input("Geçersiz depo yolu.", "Invalid store path.");
    if (!path->empty() && path->back() != '/') *path += '/';
    Connection k = connection(ar);
    auto r = client_for(k).propfind(*path, 1);
    if (r.status != 207) throw store_error(r);
    auto t = parse_dav_url(k.url);
    json out = json::array();
    for (auto& e : parse_multistatus(r.body, t->base_path, *path))
      out.push_back({{"name", e.name}, {"path", e.path}, {"dir", e.dir}, {"size", e.size ? json(*e.size) : json(nullptr)}});
    send_json(ar.res, 200, out);
  });

  on_account(svr, "POST", "/webdav/save-attachment", [this, connection](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "uid", "index", "dir"});
    std::string folder = req_string(body, "folder", 1000);
    int64_t uid = body_uid(body);
    auto idx = body.find("index");
    if (idx == body.end() || !idx->is_number_unsigned() || idx->get<uint64_t>() > 1000)
      throw bad_input("'index' bir tam sayı olmalı.", "'index' must be an integer.");
    auto dir = clean_dav_path(opt_string(body, "dir", 1000).value_or(""));
    if (!dir) throw bad_input("Geçersiz depo yolu.", "Invalid store path.");
    if (!dir->empty() && dir->back() != '/') *dir += '/';
    Connection k = connection(ar);
    auto raw = ctx_.db.read([&](Conn& c) { return message_raw(c, require_folder(c, ar.account.id, folder), uid); });
    if (!raw) throw message_gone();
    auto a = attachment_content(*raw, idx->get<size_t>());
    if (!a) throw attachment_gone();
    std::string name = a->filename.empty() ? "ek" : a->filename;
    for (auto& ch : name)
      if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    if (name == "." || name == "..") name = "ek";
    std::string target = *dir + name;
    auto r = client_for(k).put(target, a->bytes, a->content_type.empty() ? "application/octet-stream" : a->content_type);
    if (r.status != 201 && r.status != 204 && r.status != 200) throw store_error(r);
    send_json(ar.res, 200, {{"path", target}});
  });

  on_account(svr, "POST", "/webdav/fetch", [connection](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"path"});
    auto path = clean_dav_path(req_string(body, "path", 1000));
    if (!path || path->empty() || path->back() == '/') throw bad_input("Geçersiz depo yolu.", "Invalid store path.");
    auto r = client_for(connection(ar)).get(*path);
    if (r.status != 200) throw store_error(r);
    if (r.body.size() > (25u << 20))
      throw ApiError(413, "too_large", "Dosya 25 MB'tan büyük.", "The file is larger than 25 MB.");
    std::string name = path->substr(path->rfind('/') == std::string::npos ? 0 : path->rfind('/') + 1);
    send_json(ar.res, 200, {{"filename", name}, {"contentType", r.content_type.empty() ? "application/octet-stream" : r.content_type},
                            {"content", base64_encode(r.body)}, {"size", r.body.size()}});
  });
}

}  // namespace ov
