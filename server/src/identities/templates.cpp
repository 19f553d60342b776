#include "identities/templates.h"

#include "identities/fields.h"

#include <algorithm>

#include "mail/sanitize.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr size_t kMaxTemplateHtmlBytes = 512u << 10;

std::string new_template_id() { return "t" + lower_ascii(random_alnum(15)); }

int64_t count_templates(Conn& c, const std::string& account_id) {
  auto s = c.prepare("SELECT COUNT(*) FROM templates WHERE account_id = ?");
  s.args(account_id);
  s.step();
  return s.i64(0);
}

void insert_template(Conn& c, const std::string& account_id, const TemplateInput& in, const std::string& source) {
  auto pos = c.prepare("SELECT COALESCE(MAX(position), 0) + 1 FROM templates WHERE account_id = ?");
  pos.args(account_id);
  pos.step();
  c.prepare("INSERT INTO templates(id, account_id, position, name, subject, html, text, source, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(new_template_id(), account_id, pos.i64(0), in.name, in.subject, in.html, in.text, source,
            server_clock().now_ms())
      .run();
}

ApiError limit_error(int max) {
  return ApiError(409, "limit", "En çok " + std::to_string(max) + " şablon olabilir.",
                  "You can have at most " + std::to_string(max) + " templates.");
}

std::string escape_text_as_html(const std::string& text) {
  std::string out;
  for (char ch : escape_html(text)) {
    if (ch == '\r') continue;
    if (ch == '\n') out += "<br>";
    else out += ch;
  }
  return out;
}

}  // namespace

TemplateInput parse_template_body(const json& body) {
  for (auto& [k, v] : body.items())
    if (k != "name" && k != "subject" && k != "html" && k != "text")
      throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
  TemplateInput in;
  in.name = text_field(body, "name", 100, true);
  if (in.name.empty()) throw field_error("name", "alanı gerekli.", "is required.");
  in.subject = text_field(body, "subject", 200, true);
  std::string html = text_field(body, "html", kMaxTemplateHtmlBytes, false);
  if (html.size() > kMaxTemplateHtmlBytes) throw bad_input("Şablon çok büyük.", "The template is too large.");
  in.html = html.empty() ? "" : sanitize_html(html).html;
  in.text = text_field(body, "text", kMaxTemplateHtmlBytes, false);
  if (in.html.empty() && !in.text.empty()) in.html = escape_text_as_html(in.text);
  return in;
}

int max_templates(Conn& c) { return webmail_limit(c, "sablon_en_fazla", kDefaultMaxTemplates); }

json templates_answer(Conn& c, const std::string& account_id) {
  json list = json::array();
  auto s = c.prepare(
      "SELECT id, name, subject, html, text, source FROM templates WHERE account_id = ? ORDER BY position, created_at "
      "LIMIT 1000");
  s.args(account_id);
  while (s.step()) {
    json t = {{"id", s.text(0)}, {"name", s.text(1)}, {"subject", s.text(2)}, {"html", s.text(3)}, {"text", s.text(4)}};
    if (!s.text(5).empty()) t["source"] = s.text(5);
    list.push_back(t);
  }
  auto m = c.prepare("SELECT local_migrated FROM template_state WHERE account_id = ?");
  m.args(account_id);
  bool migrated = m.step() && m.i64(0) != 0;
  return {{"templates", list}, {"max", max_templates(c)}, {"localMigrated", migrated}};
}

void create_template(Conn& c, const std::string& account_id, const TemplateInput& in) {
  int max = max_templates(c);
  if (count_templates(c, account_id) >= max) throw limit_error(max);
  insert_template(c, account_id, in, "");
}

bool update_template(Conn& c, const std::string& account_id, const std::string& id, const TemplateInput& in) {
  c.prepare("UPDATE templates SET name = ?, subject = ?, html = ?, text = ? WHERE id = ? AND account_id = ?")
      .args(in.name, in.subject, in.html, in.text, id, account_id)
      .run();
  return c.changes() > 0;
}

bool delete_template(Conn& c, const std::string& account_id, const std::string& id) {
  c.prepare("DELETE FROM templates WHERE id = ? AND account_id = ?").args(id, account_id).run();
  return c.changes() > 0;
}

void order_templates(Conn& c, const std::string& account_id, const json& ids) {
  if (!ids.is_array()) throw field_error("ids", "bir liste olmalı.", "must be a list.");
  std::vector<std::string> have;
  auto s = c.prepare("SELECT id FROM templates WHERE account_id = ? LIMIT 1000");
  s.args(account_id);
  while (s.step()) have.push_back(s.text(0));
  std::vector<std::string> want;
  for (auto& v : ids) {
    if (!v.is_string()) throw field_error("ids", "yalnız şablon kimlikleri içermeli.", "must hold template ids only.");
    want.push_back(v.get<std::string>());
  }
  auto sorted_have = have, sorted_want = want;
  std::sort(sorted_have.begin(), sorted_have.end());
  std::sort(sorted_want.begin(), sorted_want.end());
  if (sorted_have != sorted_want)
    throw bad_input("Sıralama her şablonu bir kez içermeli.", "The order must name every template exactly once.");
  for (size_t i = 0; i < want.size(); ++i)
    c.prepare("UPDATE templates SET position = ? WHERE id = ? AND account_id = ?")
        .args(static_cast<int64_t>(i + 1), want[i], account_id)
        .run();
}

void import_local_templates(Conn& c, const std::string& account_id, const json& list) {
  if (!list.is_array() || list.size() > 200)
    throw field_error("templates", "en çok 200 şablonluk bir liste olmalı.", "must be a list of at most 200 templates.");
  std::vector<TemplateInput> add;
  for (auto& e : list) {
    if (!e.is_object()) throw field_error("templates", "içinde geçersiz bir şablon var.", "contains an invalid template.");
    TemplateInput in;
    in.name = text_field(e, "name", 1000, true);
    in.text = text_field(e, "body", kMaxTemplateHtmlBytes, false);
    // A long local name is cut rather than losing the template.
    if (utf8_length(in.name) > 100) in.name = utf8_truncate(in.name, 100);
    if (in.name.empty()) in.name = "Şablon";
    in.html = escape_text_as_html(in.text);
    add.push_back(std::move(in));
  }
  auto m = c.prepare("SELECT local_migrated FROM template_state WHERE account_id = ?");
  m.args(account_id);
  if (m.step() && m.i64(0) != 0) return;  // moved already: a second client adds nothing
  int max = max_templates(c);
  for (auto& in : add) {
    if (count_templates(c, account_id) >= max) break;
    insert_template(c, account_id, in, "");
  }
  c.prepare("INSERT INTO template_state(account_id, local_migrated) VALUES (?, 1) "
            "ON CONFLICT(account_id) DO UPDATE SET local_migrated = 1")
      .args(account_id)
      .run();
}

}  // namespace ov
