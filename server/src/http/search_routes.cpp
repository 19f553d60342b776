// Message search: one folder (an array of items, as the subject suggestions and the folder
// search read it) or the whole mailbox with all=1 ({items, partial, timedOut}).
//   scope=subject      the subject contains q (Turkish case folding, any position)
//   scope absent       sender or subject: every word of q starts a word there (full-text index)
//   scope=body         the body; scope=everything: subject, sender, recipients, body, file names
// Filters: unseen=1, flagged=1, attachments=1, since/before (yyyy-mm-dd, UTC days; since
// inclusive, before exclusive), from, to (contain, folded), larger (KB). Newest first, 50 at most.
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "http/api.h"
#include "mail/labels.h"
#include "mail/mailbox.h"
#include "util/text.h"

namespace ov {

namespace {

constexpr int kSearchLimit = 50;

// SQL texts stay alive for the connection statement caches, which key on the pointer.
const char* keep_sql(const std::string& sql) {
  static std::set<std::string> texts;
  static std::mutex mu;
  std::lock_guard lk(mu);
  return texts.insert(sql).first->c_str();
}

int64_t day_ms(const std::string& v, const char* key) {
  struct tm tmv {};
  const char* end = v.size() == 10 ? strptime(v.c_str(), "%Y-%m-%d", &tmv) : nullptr;
  if (!end || *end)
    throw bad_input(std::string("'") + key + "' yyyy-aa-gg biçiminde bir tarih olmalı.",
                    std::string("'") + key + "' must be a date in the form yyyy-mm-dd.");
  return static_cast<int64_t>(timegm(&tmv)) * 1000;
}

// An FTS5 query in which every word of q must start a word of the given columns.
std::string fts_query(const std::string& q, const std::string& columns) {
  std::string out;
  for (auto& w : split(q, ' ')) {
    std::string t = trim(w);
    if (t.empty()) continue;
    std::string quoted = "\"";
    for (char ch : t) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"*";
    out += (out.empty() ? "" : " AND ") + columns + " : " + quoted;
  }
  return out;
}

std::string text_param(const httplib::Request& req, const char* key) {
  std::string v = trim(req.get_param_value(key));
  if (!is_valid_utf8(v) || utf8_length(v) > 200)
    throw bad_input(std::string("'") + key + "' en çok 200 karakter olabilir.",
                    std::string("'") + key + "' can have at most 200 characters.");
  return v;
}

}  // namespace

void Api::install_search(httplib::Server& svr) {
  on_account(svr, "GET", "/search", [this](AccountRequest& ar) {
    const auto& req = ar.req;
    bool all = req.get_param_value("all") == "1";
    std::string folder = req.get_param_value("folder");
    if (!all && folder.empty()) throw bad_input("'folder' ya da 'all=1' gerekli.", "'folder' or 'all=1' is required.");
    std::string q = text_param(req, "q"), from = text_param(req, "from"), to = text_param(req, "to");
    std::string scope = req.get_param_value("scope");
    static const std::map<std::string, std::string> columns = {
        {"", "{sender subject}"}, {"body", "{body}"}, {"everything", "{subject sender recipients body attachment_names}"}};
    if (scope != "subject" && !columns.count(scope))
      throw bad_input("'scope' subject, body ya da everything olmalı.", "'scope' must be subject, body or everything.");
    std::optional<int64_t> since, before, larger;
    if (req.has_param("since") && !req.get_param_value("since").empty()) since = day_ms(req.get_param_value("since"), "since");
    if (req.has_param("before") && !req.get_param_value("before").empty()) before = day_ms(req.get_param_value("before"), "before");
    if (std::string l = req.get_param_value("larger"); !l.empty()) {
      if (l.size() > 9 || l.find_first_not_of("0123456789") != std::string::npos)
        throw bad_input("'larger' KB cinsinden bir tam sayı olmalı.", "'larger' must be a whole number of KB.");
      larger = std::stoll(l) * 1024;
    }

    auto run = [&] { return ctx_.db.read([&](Conn& c) {
      std::string sql = std::string("SELECT ") + message_item_columns() +
                        ", (SELECT path FROM folders f WHERE f.id = messages.folder_id) FROM messages WHERE ";
      std::vector<std::function<void(Stmt&, int)>> binds;
      if (all) {
        sql += "account_id = ?";
        binds.push_back([&](Stmt& s, int i) { s.bind(i, ar.account.id); });
      } else {
        Folder f = require_folder(c, ar.account.id, folder);
        sql += "folder_id = ?";
        binds.push_back([id = f.id](Stmt& s, int i) { s.bind(i, id); });
      }
      std::string fq = fold_turkish(q);
      if (!q.empty()) {
        if (scope == "subject") {
          sql += " AND instr(ov_fold(subject), ?) > 0";
          binds.push_back([fq](Stmt& s, int i) { s.bind(i, fq); });
        } else {
          std::string match = fts_query(q, columns.at(scope));
          sql += " AND id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
          binds.push_back([match](Stmt& s, int i) { s.bind(i, match); });
        }
      }
      if (req.get_param_value("unseen") == "1") sql += " AND seen = 0";
      if (req.get_param_value("flagged") == "1") sql += " AND flagged = 1";
      if (req.get_param_value("attachments") == "1") sql += " AND has_attachments = 1";
      if (since) {
        sql += " AND date_ms >= ?";
        binds.push_back([v = *since](Stmt& s, int i) { s.bind(i, v); });
      }
      if (before) {
        sql += " AND date_ms < ?";
        binds.push_back([v = *before](Stmt& s, int i) { s.bind(i, v); });
      }
      if (larger) {
        sql += " AND size > ?";
        binds.push_back([v = *larger](Stmt& s, int i) { s.bind(i, v); });
      }
      if (!from.empty()) {
        sql += " AND instr(ov_fold(from_name || ' ' || from_addr), ?) > 0";
        binds.push_back([v = fold_turkish(from)](Stmt& s, int i) { s.bind(i, v); });
      }
      if (!to.empty()) {
        sql += " AND instr(ov_fold(to_json || cc_json || bcc_json), ?) > 0";
        binds.push_back([v = fold_turkish(to)](Stmt& s, int i) { s.bind(i, v); });
      }
      sql += all ? " ORDER BY date_ms DESC, id DESC LIMIT ?" : " ORDER BY date_ms DESC, uid DESC LIMIT ?";
      binds.push_back([](Stmt& s, int i) { s.bind(i, static_cast<int64_t>(kSearchLimit)); });
      auto s = c.prepare(keep_sql(sql));
      for (size_t i = 0; i < binds.size(); ++i) binds[i](s, static_cast<int>(i + 1));
      json out = json::array();
      while (s.step()) {
        json it = message_item(s);
        it["folder"] = s.text(15);
        out.push_back(std::move(it));
      }
      fill_labels_by_folder(c, ar.account.id, out);
      return out;
    }); };
    json items;
    try {
      items = run();
    } catch (const DbError&) {
      // Words the full-text index cannot read (punctuation only) find nothing.
      if (q.empty() || scope == "subject") throw;
      items = json::array();
    }
    if (all) send_json(ar.res, 200, {{"items", items}, {"partial", false}, {"timedOut", false}});
    else send_json(ar.res, 200, items);
  });
}

}  // namespace ov
