#pragma once
// Message templates of an account: an ordered list with a most-allowed count, and the one-time
// move of templates older clients kept on the computer.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

constexpr int kDefaultMaxTemplates = 50;

struct TemplateInput {
  std::string name, subject, html, text;
};
// Reads and checks a POST/PUT template body (the HTML is sanitised); throws ApiError 400.
TemplateInput parse_template_body(const json& body);

// The most templates an account may keep (genel.sablon_en_fazla, else 50).
int max_templates(Conn& c);
// {templates (in order), max, localMigrated}.
json templates_answer(Conn& c, const std::string& account_id);
// 409 `limit` past the maximum.
void create_template(Conn& c, const std::string& account_id, const TemplateInput& in);
bool update_template(Conn& c, const std::string& account_id, const std::string& id, const TemplateInput& in);
bool delete_template(Conn& c, const std::string& account_id, const std::string& id);
// `ids` must name every template of the account exactly once (400 otherwise).
void order_templates(Conn& c, const std::string& account_id, const json& ids);
// Adds the local templates ({name, body} with a plain-text body) once: a second call adds
// nothing. Templates past the maximum are left out.
void import_local_templates(Conn& c, const std::string& account_id, const json& list);

}  // namespace ov
