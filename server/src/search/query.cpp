#include "search/query.h"

#include <cctype>

#include "mail/mailbox.h"
#include "util/text.h"

namespace ov {

namespace {

const char* columns_of(TextScope scope) {
  switch (scope) {
    case TextScope::sender_subject: return "{sender subject}";
    case TextScope::body: return "{body}";
    case TextScope::everything: return "{subject sender recipients body attachment_names}";
    case TextScope::subject: break;
  }
  return "";
}

bool has_word_char(const std::string& w) {
  for (unsigned char ch : w)
    if (ch >= 0x80 || std::isalnum(ch)) return true;
  return false;
}

}  // namespace

std::string fts_match(const std::string& q, TextScope scope) {
  if (scope == TextScope::subject) return "";
  std::string text = q;
  for (char& ch : text)
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  std::string out;
  for (auto& part : split(text, ' ')) {
    std::string w = trim(part);
    // Punctuation alone is no word: the tokenizer would leave an empty phrase.
    if (w.empty() || !has_word_char(w)) continue;
    std::string quoted = "\"";
    for (char ch : w) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"*";
    out += (out.empty() ? "" : " AND ") + std::string(columns_of(scope)) + " : " + quoted;
  }
  return out;
}

SqlQuery build_hit_count(const std::string& match, int64_t cap) {
  return {"SELECT count(*) FROM (SELECT 1 FROM messages_fts WHERE messages_fts MATCH ? LIMIT ?)", {match, cap}};
}

SqlQuery build_search(const SearchSpec& spec, const std::string& match, const SearchPlace& place, Plan plan,
                      int64_t limit) {
  SqlQuery out;
  auto& sql = out.sql;
  auto& p = out.params;
  sql = std::string("SELECT ") + message_item_columns() +
        ", (SELECT path FROM folders f WHERE f.id = messages.folder_id) FROM messages WHERE ";
  if (place.folder_id) {
    sql += "folder_id = ?";
    p.emplace_back(*place.folder_id);
  } else {
    sql += "account_id = ?";
    p.emplace_back(place.account_id);
    if (place.folder_ids_json) {
      sql += " AND folder_id IN (SELECT value FROM json_each(?))";
      p.emplace_back(*place.folder_ids_json);
    }
  }
  if (!spec.q.empty()) {
    if (spec.scope == TextScope::subject) {
      sql += " AND instr(ov_fold(subject), ?) > 0";
      p.emplace_back(fold_turkish(spec.q));
    } else {
      // The unary plus keeps the planner off the rowid when the date index is to be walked.
      sql += plan == Plan::by_date ? " AND +id IN " : " AND id IN ";
      sql += "(SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
      p.emplace_back(match);
    }
  }
  if (spec.unseen) sql += " AND seen = 0";
  if (spec.flagged) sql += " AND flagged = 1";
  if (spec.attachments) sql += " AND has_attachments = 1";
  if (spec.since_ms) {
    sql += " AND date_ms >= ?";
    p.emplace_back(*spec.since_ms);
  }
  if (spec.before_ms) {
    sql += " AND date_ms < ?";
    p.emplace_back(*spec.before_ms);
  }
  if (spec.larger_bytes) {
    sql += " AND size > ?";
    p.emplace_back(*spec.larger_bytes);
  }
  if (!spec.from.empty()) {
    sql += " AND instr(ov_fold(from_name || ' ' || from_addr), ?) > 0";
    p.emplace_back(fold_turkish(spec.from));
  }
  if (!spec.to.empty()) {
    sql += " AND instr(ov_fold(to_json || ' ' || cc_json || ' ' || bcc_json), ?) > 0";
    p.emplace_back(fold_turkish(spec.to));
  }
  sql += place.folder_id ? " ORDER BY date_ms DESC, uid DESC LIMIT ?" : " ORDER BY date_ms DESC, id DESC LIMIT ?";
  p.emplace_back(limit);
  return out;
}

}  // namespace ov
