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

std::string quoted_phrase(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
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
    out += (out.empty() ? "" : " AND ") + std::string(columns_of(scope)) + " : " + quoted_phrase(w) + "*";
  }
  return out;
}

std::string people_match(const SearchSpec& spec) {
  // The index keeps no positions, so the text is asked for as some of its trigrams (each of
  // them must occur); the statement's own condition then checks the whole text.
  constexpr size_t kMaxTrigrams = 8;
  std::string out;
  for (auto [column, text] : {std::pair<const char*, const std::string*>{"sender", &spec.from}, {"recipients", &spec.to}}) {
    std::string folded = fold_turkish(*text);
    std::vector<size_t> starts;  // where each character begins
    for (size_t i = 0; i < folded.size(); ++i)
      if ((static_cast<unsigned char>(folded[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() < 3) continue;
    starts.push_back(folded.size());
    size_t windows = starts.size() - 3;
    size_t step = (windows + kMaxTrigrams - 1) / kMaxTrigrams;
    for (size_t w = 0; w < windows; w += step) {
      std::string tri = folded.substr(starts[w], starts[w + 3] - starts[w]);
      out += (out.empty() ? "" : " AND ") + std::string(column) + " : " + quoted_phrase(tri);
    }
  }
  return out;
}

SqlQuery build_hit_count(HitIndex index, const std::string& match, int64_t cap) {
  if (index == HitIndex::people)
    return {"SELECT count(*) FROM (SELECT 1 FROM messages_people WHERE messages_people MATCH ? LIMIT ?)", {match, cap}};
  return {"SELECT count(*) FROM (SELECT 1 FROM messages_fts WHERE messages_fts MATCH ? LIMIT ?)", {match, cap}};
}

SqlQuery build_search(const SearchSpec& spec, const std::string& match, const std::string& people,
                      const SearchPlace& place, Plan plan, int64_t limit) {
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
      sql += plan == Plan::hits_first ? " AND id IN " : " AND +id IN ";
      sql += "(SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
      p.emplace_back(match);
    }
  }
  if (!people.empty()) {
    // The trigram index keeps no positions: it narrows the rows, the conditions below decide.
    sql += plan == Plan::people_first ? " AND id IN " : " AND +id IN ";
    sql += "(SELECT rowid FROM messages_people WHERE messages_people MATCH ?)";
    p.emplace_back(people);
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
  // The people index keeps the folded sender and recipient names and addresses of each row.
  if (!spec.from.empty()) {
    sql += " AND instr((SELECT sender FROM messages_people WHERE rowid = messages.id), ?) > 0";
    p.emplace_back(fold_turkish(spec.from));
  }
  if (!spec.to.empty()) {
    sql += " AND instr((SELECT recipients FROM messages_people WHERE rowid = messages.id), ?) > 0";
    p.emplace_back(fold_turkish(spec.to));
  }
  sql += place.folder_id ? " ORDER BY date_ms DESC, uid DESC LIMIT ?" : " ORDER BY date_ms DESC, id DESC LIMIT ?";
  p.emplace_back(limit);
  return out;
}

}  // namespace ov
