// Rules (filters): list, create, update, delete, enable, order, and apply-now.
#include "http/api.h"
#include "mail/mailbox.h"
#include "rules/rules.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError password_needed() {
  return ApiError(400, "password_required", "Yeni bir yönlendirme adresi için mevcut şifreniz gerekli.",
                  "Your current password is required for a new forwarding address.");
}

}  // namespace

void Api::install_rules(httplib::Server& svr) {
  on_account(svr, "GET", "/filters", [this](AccountRequest& ar) {
    send_json(ar.res, 200, ctx_.db.read([&](Conn& c) { return filters_response(c, ar.account); }));
  });

  // Create (POST) and update (PUT). A forward address the rule did not have before needs the
  // current password: whoever holds a session alone cannot send the mailbox's mail elsewhere.
  auto save = [this](AccountRequest& ar, bool update) {
    json body = parse_object_body(ar.req);
    if (update) only_keys(body, {"originalName", "filter", "password"});
    else only_keys(body, {"filter", "password"});
    auto password = opt_string(body, "password", 1024);
    std::string original = update ? req_string(body, "originalName", 200) : "";
    if (!body.contains("filter")) throw bad_input("'filter' alanı gerekli.", "'filter' is required.");
    auto [filter, before] = ctx_.db.read([&](Conn& c) {
      Filter f = parse_filter(c, ar.account.id, body["filter"], rule_limits(c));
      std::optional<Filter> b = update ? find_filter(c, ar.account.id, original) : std::nullopt;
      return std::pair{f, b};
    });
    if (!added_forwards(before, filter).empty()) {
      if (!password || password->empty()) throw password_needed();
      prove_password(ar, *password);
    }
    ctx_.db.write([&](Conn& c) {
      if (update) update_filter(c, ar.account, original, filter);
      else create_filter(c, ar.account, filter);
    });
    send_json(ar.res, update ? 200 : 201, {{"filter", filter_json(filter)}});
  };
  on_account(svr, "POST", "/filters", [save](AccountRequest& ar) { save(ar, false); });
  on_account(svr, "PUT", "/filters", [save](AccountRequest& ar) { save(ar, true); });

  on_account(svr, "DELETE", "/filters", [this](AccountRequest& ar) {
    std::string name = required_query(ar.req, "name");
    ctx_.db.write([&](Conn& c) { delete_filter(c, ar.account.id, name); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/filters/state", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"name", "enabled"});
    std::string name = req_string(body, "name", 200);
    bool on = req_bool(body, "enabled");
    ctx_.db.write([&](Conn& c) { set_filter_enabled(c, ar.account.id, name, on); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/filters/order", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"names"});
    if (!body.contains("names") || !body["names"].is_array() || body["names"].size() > 1000)
      throw bad_input("'names' bir ad listesi olmalı.", "'names' must be a list of names.");
    std::vector<std::string> names;
    for (auto& n : body["names"]) {
      if (!n.is_string()) throw bad_input("'names' bir ad listesi olmalı.", "'names' must be a list of names.");
      names.push_back(n.get<std::string>());
    }
    ctx_.db.write([&](Conn& c) { set_filter_order(c, ar.account.id, names); });
    send_no_content(ar.res);
  });

  on_account(svr, "POST", "/filters/apply-now", [this](AccountRequest& ar) {
    json body = parse_object_body(ar.req);
    only_keys(body, {"folder", "join", "conds", "dryRun", "to"});
    bool dry = opt_bool(body, "dryRun").value_or(false);
    if (dry) {
      int64_t n = ctx_.db.read([&](Conn& c) {
        return apply_now_count(c, ar.account.id, parse_apply_now(body, rule_limits(c)));
      });
      send_json(ar.res, 200, {{"count", n}});
      return;
    }
    std::string to = req_string(body, "to", 1000);
    int64_t moved = ctx_.db.write([&](Conn& c) {
      return apply_now_run(c, ar.account.id, parse_apply_now(body, rule_limits(c)), to);
    });
    send_json(ar.res, 200, {{"moved", moved}});
  });
}

}  // namespace ov
