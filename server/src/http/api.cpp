#include "http/api.h"

#include <cstdio>
#include <regex>

#include "mail/mailbox.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/json_limits.h"
#include "util/text.h"

namespace ov {

Lang request_lang(const httplib::Request& req) {
  return lang_from_header(req.get_header_value("Accept-Language"));
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // The replace handler turns invalid UTF-8 into U+FFFD. The default one throws from dump, and
  // since send_error also answers through here, that exception could leave guarded's own catch
  // blocks.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void send_no_content(httplib::Response& res) {
  res.status = 204;
  res.body.clear();
}

void send_error(httplib::Response& res, Lang lang, const ApiError& e) {
  send_json(res, e.status, {{"error", e.text(lang)}, {"code", e.code}});
}

ApiError too_deep_error() {
  auto n = std::to_string(kMaxJsonDepth);
  return bad_input("JSON en çok " + n + " düzey iç içe olabilir.", "JSON can be nested at most " + n + " levels deep.");
}

json parse_object_body(const httplib::Request& req) {
  if (req.body.empty()) throw bad_input("İstek gövdesi boş.", "The request body is empty.");
  json j;
  switch (read_json(req.body, j)) {
    case JsonRead::ok: break;
    case JsonRead::malformed: throw api_error(400, "bad_json");
    case JsonRead::too_deep: throw too_deep_error();
  }
  if (!j.is_object()) throw bad_input("İstek gövdesi bir JSON nesnesi olmalı.", "The request body must be a JSON object.");
  return j;
}

std::optional<std::string> opt_string(const json& body, const char* key, size_t max_chars) {
  auto it = body.find(key);
  // A missing key and an explicit null both mean "not given", so callers can't tell them apart. An
  // empty string is a given value and is returned.
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw bad_input(std::string("'") + key + "' alanı metin olmalı.", std::string("'") + key + "' must be a string.");
  auto s = it->get<std::string>();
  // The limit goes by utf8_length and not s.size(), because the message promises a number of
  // characters and Turkish letters take more than one byte.
  if (utf8_length(s) > max_chars)
    throw bad_input(std::string("'") + key + "' alanı çok uzun (en çok " + std::to_string(max_chars) + " karakter).",
                    std::string("'") + key + "' is too long (at most " + std::to_string(max_chars) + " characters).");
  return s;
}

std::string req_string(const json& body, const char* key, size_t max_chars) {
  auto s = opt_string(body, key, max_chars);
  if (!s) throw bad_input(std::string("'") + key + "' alanı gerekli.", std::string("'") + key + "' is required.");
  // An empty string passes as present; callers that need content check for it themselves, as
  // sign_in does with the password.
  return *s;
}

std::optional<std::string> opt_name(const json& body, const char* key, size_t max_chars) {
  auto s = opt_string(body, key, max_chars);
  if (!s) return s;
  // A line break in a name would reach the headers of the mail it is written into.
  if (has_control_chars(*s))
    throw bad_input(std::string("'") + key + "' denetim karakteri içeremez.",
                    std::string("'") + key + "' cannot contain control characters.");
  return trim(*s);
}

std::optional<bool> opt_bool(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean())
    throw bad_input(std::string("'") + key + "' alanı true ya da false olmalı.",
                    std::string("'") + key + "' must be true or false.");
  return it->get<bool>();
}

bool req_bool(const json& body, const char* key) {
  auto b = opt_bool(body, key);
  if (!b) throw bad_input(std::string("'") + key + "' alanı gerekli.", std::string("'") + key + "' is required.");
  return *b;
}

int64_t body_int(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer())
    throw bad_input(std::string("'") + key + "' bir tam sayı olmalı.", std::string("'") + key + "' must be an integer.");
  return it->get<int64_t>();
}

void only_keys(const json& body, std::initializer_list<const char*> keys) {
  for (auto& [k, v] : body.items()) {
    bool ok = false;
    // k is a std::string, so == compares the text and not the pointers. An empty object passes,
    // which is why callers that need at least one field test for that separately.
    for (auto* allowed : keys) ok = ok || k == allowed;
    if (!ok) throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
  }
}

int64_t query_uid(const httplib::Request& req, const char* key) {
  std::string v = req.get_param_value(key);
  bool ok = !v.empty() && v.size() <= 10 && v.find_first_not_of("0123456789") == std::string::npos;
  int64_t n = ok ? std::stoll(v) : 0;
  if (!ok || n < 1 || n > 4294967295LL)
    throw bad_input(std::string("'") + key + "' 1 ile 4294967295 arasında bir tam sayı olmalı.",
                    std::string("'") + key + "' must be an integer from 1 to 4294967295.");
  return n;
}

int64_t body_uid(const json& body) {
  auto it = body.find("uid");
  if (it == body.end() || !it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 4294967295LL)
    throw bad_input("'uid' 1 ile 4294967295 arasında bir tam sayı olmalı.", "'uid' must be an integer from 1 to 4294967295.");
  return it->get<int64_t>();
}

size_t query_index(const httplib::Request& req) {
  std::string iv = req.get_param_value("index");
  if (iv.empty() || iv.size() > 6 || iv.find_first_not_of("0123456789") != std::string::npos)
    throw bad_input("'index' bir tam sayı olmalı.", "'index' must be an integer.");
  return static_cast<size_t>(std::stoul(iv));
}

Folder query_folder(Conn& c, AccountRequest& ar) {
  std::string name = ar.req.get_param_value("folder");
  if (name.size() > 1000) throw bad_input("'folder' çok uzun.", "'folder' is too long.");
  return require_folder(c, ar.account.id, name);
}

std::string required_query(const httplib::Request& req, const char* key, size_t max_chars) {
  std::string v = req.get_param_value(key);
  if (v.empty() || v.size() > max_chars)
    throw bad_input(std::string("'") + key + "' gerekli.", std::string("'") + key + "' is required.");
  return v;
}

ApiError message_gone() { return ApiError(404, "not_found", "Bu posta artık yok.", "This message no longer exists."); }
ApiError attachment_gone() { return ApiError(404, "not_found", "Ek bulunamadı.", "Attachment not found."); }

std::optional<std::string> bearer_token(const httplib::Request& req) {
  auto h = req.get_header_value("Authorization");
  // Eight is the seven characters of "Bearer " plus at least one of the token. The scheme matches
  // in any letter case, and a header with only blanks after it counts as no token.
  if (h.size() < 8 || lower_ascii(h.substr(0, 7)) != "bearer ") return std::nullopt;
  auto t = trim(h.substr(7));
  if (t.empty()) return std::nullopt;
  return t;
}

int declared_body_refusal(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  auto v = req.get_header_value("Content-Length");
  if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos) return 400;
  return std::stoull(v) > kMaxBodyBytes ? 413 : 0;
}

void Api::guarded(const httplib::Request& req, httplib::Response& res, const Handler& h) {
  // Read before the try block so that both catch branches can answer in the client's language.
  Lang lang = request_lang(req);
  try {
    h(req, res);
  } catch (const ApiError& e) {
    send_error(res, lang, e);
  } catch (const std::exception& e) {
    // The exception text goes to stderr only; the client gets a general 500, so internal details
    // such as database messages stay out of the answer.
    std::fprintf(stderr, "orvane-server: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    send_error(res, lang, api_error(500, "server_error"));
  }
}

Caller Api::authenticate(const httplib::Request& req) {
  auto token = bearer_token(req);
  if (!token) throw api_error(401, "no_session");
  int64_t now = server_clock().now_ms();
  auto s = ctx_.db.read([&](Conn& c) { return session_by_token(c, *token, now); });
  if (!s) throw api_error(401, "no_session");
  // Last use is kept to the minute; no write on every request.
  if (now - s->last_seen > 60000) {
    ctx_.db.write([&](Conn& c) { touch_session(c, s->id, req.remote_addr, now); });
    s->last_seen = now;
  }
  return Caller{*s, *token, req.remote_addr, request_lang(req)};
}

void Api::on_account(httplib::Server& svr, const char* method, const std::string& suffix,
                     AccountHandler h, bool allow_reauth) {
  std::string pattern = "/v1/accounts/([^/]+)" + suffix;
  auto wrapped = [this, h, allow_reauth](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      Caller caller = authenticate(rq);
      std::string id = rq.matches[1];
      if (!is_account_id(id)) throw bad_input("Geçersiz hesap kimliği.", "Invalid account id.");
      auto acc = ctx_.db.read([&](Conn& c) -> std::optional<Account> {
        if (!session_holds(c, caller.session.id, id)) return std::nullopt;
        return account_by_id(c, id);
      });
      if (!acc) throw api_error(403, "account_gone");
      if (ctx_.db.read([&](Conn& c) { return lock_refuses(c, acc->email, caller.ip); })) throw api_error(403, "ip_restricted");
      if (acc->needs_reauth && !allow_reauth) throw api_error(403, "reauth_required");
      AccountRequest ar{caller, *acc, rq, rs};
      h(ar);
    });
  };
  std::string m = method;
  if (m == "GET") svr.Get(pattern, wrapped);
  else if (m == "POST") svr.Post(pattern, wrapped);
  else if (m == "PUT") svr.Put(pattern, wrapped);
  else if (m == "PATCH") svr.Patch(pattern, wrapped);
  else if (m == "DELETE") svr.Delete(pattern, wrapped);
}

void Api::install(httplib::Server& svr) {
  svr.set_payload_max_length(kMaxBodyBytes);
  svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    int refused = declared_body_refusal(req);
    if (!refused) return httplib::Server::HandlerResponse::Unhandled;
    // The body is never read, so the connection cannot carry another request.
    res.status = refused;
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  install_service(svr);
  install_accounts(svr);
  install_prefs(svr);
  install_live(svr);
  install_mail(svr);
  install_scheduled(svr);
  install_compose(svr);
  install_vip(svr);
  install_labels(svr);
  install_mute(svr);
  install_suggest(svr);
  install_search(svr);
  install_sent_alerts(svr);
  install_delivery(svr);
  install_calendar(svr);
  install_contacts(svr);
  install_identities(svr);
  install_tasks(svr);
  install_notes(svr);
  install_rules(svr);
  install_quarantine(svr);
  install_folder_tools(svr);
  install_security(svr);
  install_domain_lock(svr);
  install_manage(svr);
  install_webdav(svr);
  install_update(svr);
  install_widgets(svr);
  svr.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty() || res.status == 204) return;
    Lang lang = request_lang(req);
    if (res.status == 404) send_error(res, lang, api_error(404, "not_found"));
    else if (res.status == 413) send_error(res, lang, api_error(413, "too_large"));
    else if (res.status >= 500) send_error(res, lang, api_error(res.status, "server_error"));
    else send_error(res, lang, api_error(res.status, "bad_request"));
  });
}

// ---- service-wide ------------------------------------------------------------------------

static json default_webmail_config() {
  return {{"genel", {{"varsayilan_tasarim", "klasik"}, {"ek_en_buyuk_mb", 25}, {"kimlik_en_fazla", 20}}}};
}

void Api::install_service(httplib::Server& svr) {
  svr.Get("/v1/health", [this](const httplib::Request& req, httplib::Response& res) {
    // Uses neither the session nor the database, so a good answer says only that the process is
    // serving requests.
    guarded(req, res, [&](auto&, auto& rs) { send_json(rs, 200, {{"now", server_clock().now_ms()}}); });
  });

  svr.Get("/v1/app/version", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      json cfg = setting_get(ctx_.db, "app_version", json::object());
      std::string v = rq.get_param_value("v");
      std::string latest = cfg.value("latest", std::string("1.0.50"));
      bool update, required;
      // A boolean "update" in the setting overrides the comparison. Without it, a client that
      // sends no version is never told to update.
      if (cfg.contains("update") && cfg["update"].is_boolean()) update = cfg["update"].get<bool>();
      else update = !v.empty() && compare_versions(v, latest) < 0;
      // required can't be true without update. Example: with latest 1.0.50 and minimum 1.0.45, and
      // no booleans set, version 1.0.40 gets both flags while 1.0.47 gets only update.
      if (cfg.contains("required") && cfg["required"].is_boolean()) required = update && cfg["required"].get<bool>();
      else required = update && cfg.contains("minimum") && cfg["minimum"].is_string() &&
                      compare_versions(v, cfg["minimum"].get<std::string>()) < 0;
      send_json(rs, 200,
                {{"update", update},
                 {"required", required},
                 {"latest", latest},
                 {"notes", cfg.value("notes", std::string())},
                 {"url", cfg.value("url", std::string())},
                 {"autoInstall", cfg.value("autoInstall", false)}});
    });
  });

  svr.Get("/v1/webmail/config", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](auto&, auto& rs) {
      json out = default_webmail_config();
      json over = setting_get(ctx_.db, "webmail_config", json::object());
      // A merge patch goes down into nested objects, so a stored {"genel": {"ek_en_buyuk_mb": 40}}
      // changes that one value and keeps the other two defaults. A null in the stored value
      // removes the key from the answer.
      if (over.is_object()) out.merge_patch(over);
      send_json(rs, 200, out);
    });
  });

  svr.Post("/v1/auth/check-domain", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      json body = parse_object_body(rq);
      std::string email = lower_ascii(trim(req_string(body, "email", 254)));
      auto at = email.rfind('@');
      std::string domain = at == std::string::npos ? std::string() : email.substr(at + 1);
      if (domain.empty()) throw bad_input("Geçersiz e-posta adresi.", "Invalid email address.");
      std::string state = ctx_.db.read([&](Conn& c) { return domain_state(c, domain); });
      json out = {{"allowed", state == "hosted"}, {"domain", domain}};
      // reason is null for a hosted domain and otherwise the word domain_state returned, so
      // clients see those words directly.
      out["reason"] = state == "hosted" ? json(nullptr) : json(state);
      send_json(rs, 200, out);
    });
  });
}

// ---- user preferences and storage ----------------------------------------------------------

json default_user_prefs() {
  // Used as a base twice: load_prefs lays the stored text over it, and merge_user_prefs rebuilds
  // dateTime from it. A top-level or "ui" key added here therefore also reaches accounts whose
  // stored text lacks it.
  return {{"ui", {{"language", nullptr}, {"remoteImages", false}}},
          {"dateTime",
           {{"timeZone", "Europe/Istanbul"}, {"dateFormat", "d MMM yyyy"}, {"hour12", false}, {"weekStart", 1}}},
          {"welcomeSeen", false},
          {"labels", json::array()},
          {"savedSearches", json::array()},
          {"widgets", json::object()}};
}

static void check_date_time(const json& d) {
  if (!d.is_object()) throw field_error("dateTime", "bir nesne olmalı.", "must be an object.");
  static const char* formats[] = {"d MMM yyyy", "dd.MM.yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "MM/dd/yyyy", "dd-MM-yyyy"};
  // Only the keys that are present are checked, so a partial object passes; the caller fills in
  // the rest.
  for (auto& [k, v] : d.items()) {
    if (k == "timeZone") {
      // Checks the size alone, 1 to 64 bytes; the name isn't looked up in a list of zones.
      if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 64)
        throw field_error("dateTime.timeZone", "geçerli bir saat dilimi adı olmalı.", "must be a time zone name.");
    } else if (k == "dateFormat") {
      bool ok = false;
      if (v.is_string())
        for (auto* f : formats) ok = ok || v.get<std::string>() == f;
      if (!ok) throw field_error("dateTime.dateFormat", "desteklenen biçimlerden biri olmalı.", "must be one of the supported formats.");
    } else if (k == "hour12") {
      if (!v.is_boolean()) throw field_error("dateTime.hour12", "true ya da false olmalı.", "must be true or false.");
    } else if (k == "weekStart") {
      // The type test comes first because get<int> throws on a non-number. A value written as 1.0
      // is a floating-point number in JSON terms here and is refused.
      if (!v.is_number_integer() || (v.get<int>() != 0 && v.get<int>() != 1 && v.get<int>() != 6))
        throw field_error("dateTime.weekStart", "0, 1 ya da 6 olmalı.", "must be 0, 1 or 6.");
    } else {
      throw bad_input("Bilinmeyen alan: 'dateTime." + k + "'.", "Unknown field: 'dateTime." + k + "'.");
    }
  }
}

static void check_labels(const json& l) {
  if (!l.is_array() || l.size() > 30)
    throw field_error("labels", "en çok 30 etiketlik bir liste olmalı.", "must be a list of at most 30 labels.");
  static const char* colors[] = {"gray", "red", "orange", "yellow", "green", "teal", "blue", "purple", "pink", "brown"};
  for (auto& e : l) {
    bool ok = e.is_object() && e.contains("id") && e["id"].is_string() && e.contains("name") &&
              e["name"].is_string();
    if (ok) {
      auto id = e["id"].get<std::string>();
      ok = id.size() == 8 && id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
      auto n = utf8_length(e["name"].get<std::string>());
      ok = ok && n >= 1 && n <= 30 && !has_control_chars(e["name"].get<std::string>());
      bool color_ok = !e.contains("color");
      if (e.contains("color") && e["color"].is_string())
        for (auto* c : colors) color_ok = color_ok || e["color"].get<std::string>() == c;
      ok = ok && color_ok;
    }
    if (!ok)
      throw field_error("labels", "içinde geçersiz bir etiket var.", "contains an invalid label.");
  }
}

// The side bar's preferences: the known fields are checked, others are kept as they are.
static void check_widgets(const json& w) {
  if (!w.is_object()) throw field_error("widgets", "bir nesne olmalı.", "must be an object.");
  auto short_strings = [](const json& v, size_t count, size_t len) {
    if (!v.is_array() || v.size() > count) return false;
    for (auto& e : v)
      if (!e.is_string() || e.get<std::string>().empty() || e.get<std::string>().size() > len) return false;
    return true;
  };
  for (auto* k : {"hidden", "shown"})
    if (w.contains(k) && !short_strings(w[k], 20, 40))
      throw field_error(std::string("widgets.") + k, "en çok 20 kutu anahtarından oluşan bir liste olmalı.", "must be a list of at most 20 box keys.");
  if (w.contains("fx") && !w["fx"].is_null() && !short_strings(w["fx"], 8, 5))
    throw field_error("widgets.fx", "en çok 8 para birimi kodundan oluşan bir liste olmalı.", "must be a list of at most 8 currency codes.");
  if (w.contains("news") && !w["news"].is_null() && (!w["news"].is_string() || w["news"].get<std::string>().size() > 40))
    throw field_error("widgets.news", "bir haber kaynağı kimliği olmalı.", "must be a news source id.");
  if (w.contains("newsCount") && !w["newsCount"].is_null() &&
      (!w["newsCount"].is_number_integer() || w["newsCount"].get<int64_t>() < 1 || w["newsCount"].get<int64_t>() > 20))
    throw field_error("widgets.newsCount", "1 ile 20 arasında bir tam sayı olmalı.", "must be an integer from 1 to 20.");
  if (w.contains("weather") && !w["weather"].is_null()) {
    auto& p = w["weather"];
    bool ok = p.is_object() && p.contains("city") && p["city"].is_string() && utf8_length(p["city"].get<std::string>()) <= 100 &&
              !has_control_chars(p["city"].get<std::string>());
    for (auto* k : {"lat", "lon"}) ok = ok && (!p.contains(k) || p[k].is_number());
    ok = ok && (!p.contains("country") || (p["country"].is_string() && p["country"].get<std::string>().size() <= 8));
    ok = ok && (!p.contains("units") || p["units"] == "metric" || p["units"] == "imperial");
    if (!ok) throw field_error("widgets.weather", "şehir, konum ve birimden oluşan bir nesne olmalı.", "must be an object of a city, its position and units.");
  }
}

json merge_user_prefs(json stored, const json& patch) {
  only_keys(patch, {"ui", "dateTime", "welcomeSeen", "labels", "savedSearches", "widgets"});
  if (patch.contains("ui")) {
    auto& ui = patch["ui"];
    if (!ui.is_object()) throw field_error("ui", "bir nesne olmalı.", "must be an object.");
    for (auto& [k, v] : ui.items()) {
      if (k.size() > 64) throw field_error("ui", "içinde çok uzun bir anahtar var.", "has a key that is too long.");
      if (v.is_object()) throw field_error("ui." + k, "bir nesne olamaz.", "cannot be an object.");
      if (v.is_array() && v.size() > 500)
        throw field_error("ui." + k, "en çok 500 öğe içerebilir.", "can hold at most 500 items.");
      if (!stored["ui"].is_object()) stored["ui"] = json::object();
      stored["ui"][k] = v;
    }
  }
  if (patch.contains("dateTime")) {
    check_date_time(patch["dateTime"]);
    json d = default_user_prefs()["dateTime"];
    d.update(patch["dateTime"]);
    stored["dateTime"] = d;
  }
  if (patch.contains("welcomeSeen")) {
    if (!patch["welcomeSeen"].is_boolean())
      throw field_error("welcomeSeen", "true ya da false olmalı.", "must be true or false.");
    stored["welcomeSeen"] = patch["welcomeSeen"];
  }
  if (patch.contains("labels")) {
    check_labels(patch["labels"]);
    stored["labels"] = patch["labels"];
  }
  if (patch.contains("savedSearches")) {
    auto& s = patch["savedSearches"];
    if (!s.is_array() || s.size() > 20)
      throw field_error("savedSearches", "en çok 20 aramalık bir liste olmalı.", "must be a list of at most 20 searches.");
    for (auto& e : s)
      if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !e.contains("name") || !e["name"].is_string() ||
          utf8_length(e["name"].get<std::string>()) > 60 || has_control_chars(e["name"].get<std::string>()))
        throw field_error("savedSearches", "içinde geçersiz bir arama var.", "contains an invalid search.");
    stored["savedSearches"] = s;
  }
  if (patch.contains("widgets")) {
    check_widgets(patch["widgets"]);
    stored["widgets"] = patch["widgets"];
  }
  // The body was bounded, but the record is what is kept and served back.
  if (json_depth(stored) > kMaxJsonDepth) throw too_deep_error();
  if (stored.dump().size() > 256 * 1024)
    throw bad_input("Tercihler çok büyük.", "The preferences are too large.");
  return stored;
}

json load_prefs(Conn& c, const std::string& account_id) {
  json out = default_user_prefs();
  auto s = c.prepare("SELECT json FROM user_prefs WHERE account_id = ?");
  s.args(account_id);
  if (s.step()) {
    // A record written before nesting was bounded may be too deep to serve; it reads as unset.
    json j;
    if (read_json(s.text(0), j) == JsonRead::ok && j.is_object()) {
      for (auto& [k, v] : j.items()) {
        if (k == "ui" && v.is_object()) out["ui"].update(v);
        else out[k] = v;
      }
    }
  }
  return out;
}

void Api::install_prefs(httplib::Server& svr) {
  on_account(svr, "GET", "/user-prefs", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return load_prefs(c, ar.account.id); }));
  });
  on_account(svr, "PUT", "/user-prefs", [this](AccountRequest& ar) {
    json patch = parse_object_body(ar.req);
    // Load, merge and upsert share one write call. With the load in a separate read, another PUT
    // could land in between and its changes would be overwritten. A refused patch throws before
    // the INSERT runs.
    json out = ctx_.db.write([&](Conn& c) {
      json merged = merge_user_prefs(load_prefs(c, ar.account.id), patch);
      c.prepare("INSERT INTO user_prefs(account_id, json) VALUES (?, ?) "
                "ON CONFLICT(account_id) DO UPDATE SET json = excluded.json")
          .args(ar.account.id, merged.dump())
          .run();
      return merged;
    });
    send_json(ar.res, 200, out);
  });

  on_account(svr, "GET", "/storage", [this](AccountRequest& ar) {
    bool light = ar.req.get_param_value("light") == "1";
    json out = ctx_.db.read([&](Conn& c) {
      // A sum without GROUP BY yields one row even when nothing matches, so the result of step
      // isn't tested; COALESCE turns the NULL sum of an account with no messages into 0.
      auto s = c.prepare("SELECT COALESCE(SUM(size), 0) FROM messages WHERE account_id = ?");
      s.args(ar.account.id);
      s.step();
      json o = {{"usedBytes", s.i64(0)}, {"quotaBytes", ar.account.quota_bytes}, {"source", "orvane"}};
      if (!light) {
        // The LEFT JOIN keeps folders without messages, with size 0. At most the six largest are
        // returned, and equal sizes are ordered by path so the list stays stable.
        auto f = c.prepare(
            "SELECT f.path, COALESCE(SUM(m.size), 0) AS sz FROM folders f LEFT JOIN messages m ON m.folder_id = f.id "
            "WHERE f.account_id = ? GROUP BY f.id ORDER BY sz DESC, f.path LIMIT 6");
        f.args(ar.account.id);
        o["folders"] = json::array();
        while (f.step()) {
          auto path = f.text(0);
          // The shown name is the part after the last dot: "INBOX.Work.2024" becomes "2024", and a
          // path without a dot is its own name.
          auto dot = path.rfind('.');
          o["folders"].push_back({{"path", path}, {"name", dot == std::string::npos ? path : path.substr(dot + 1)}, {"size", f.i64(1)}});
        }
      }
      return o;
    });
    send_json(ar.res, 200, out);
  });
}

// ---- live channel ------------------------------------------------------------------------

void Api::install_live(httplib::Server& svr) {
  svr.Get("/v1/live", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(req, res, [&](const httplib::Request& rq, httplib::Response& rs) {
      Caller caller = authenticate(rq);
      auto stream = ctx_.hub.open(caller.session.id);
      // Thrown before the content provider is set, so this failure can still go out as an ordinary
      // JSON answer.
      if (!stream) throw api_error(503, "shutting_down");
      rs.set_header("Cache-Control", "no-store");
      // Asks reverse proxies that honour this header not to buffer, which would hold events back.
      rs.set_header("X-Accel-Buffering", "no");
      // The callbacks below run after this handler has returned. They take the hub's address and a
      // copy of stream; capturing the handler's locals by reference would leave them dangling.
      LiveHub* hub = &ctx_.hub;
      bool first = true;
      rs.set_chunked_content_provider(
          "text/event-stream",
          [hub, stream, first](size_t, httplib::DataSink& sink) mutable {
            if (first) {
              // The library calls the provider again and again. first is the lambda's own copy,
              // and mutable lets the change last from one call to the next.
              first = false;
              // A line starting with a colon is a comment in an event stream and is ignored by
              // clients. It gives them data at once, before the hub has anything to send. The size
              // minus one leaves out the terminating null byte.
              static const char hello[] = ": connected\n\n";
              return sink.write(hello, sizeof hello - 1);
            }
            // The text is written unchanged, so the hub has to return it already in event-stream
            // form. An empty result ends the stream: done() finishes the chunked body and true
            // reports a normal end, where false would abort the connection.
            auto text = hub->next(*stream);
            if (!text) {
              sink.done();
              return true;
            }
            return sink.write(text->data(), text->size());
          },
          [hub, stream](bool) { hub->close(stream); });
    });
  });
}

}  // namespace ov
