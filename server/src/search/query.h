#pragma once
// The message search as SQL: what was asked (SearchSpec), where (a folder or a set of the
// account's folders) and how the rows are found (Plan). The statements are put together from
// fixed fragments only; every value that came with the request is a bound parameter.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

// Where the query text is looked for.
enum class TextScope { sender_subject, subject, body, everything };

struct SearchSpec {
  std::string q;  // trimmed
  TextScope scope = TextScope::sender_subject;
  std::string from, to;  // as typed (trimmed); matched anywhere in the sender / recipients
  bool unseen = false, flagged = false, attachments = false;
  std::optional<int64_t> since_ms, before_ms;  // since inclusive, before exclusive
  std::optional<int64_t> larger_bytes;
};

// How the rows are found.
//   hits_first:   every full-text hit of the query text is looked up and the hits are sorted
//                 by date (few hits);
//   people_first: the same with the hits of the sender / recipient filters' trigram index;
//   by_date:      the date index is walked, newest first, and each row is tested (many hits,
//                 or nothing indexed to go by) until the limit is reached.
enum class Plan { hits_first, people_first, by_date };

// Where: one folder, or the account's messages (in the given folders when folder_ids is set).
struct SearchPlace {
  std::optional<int64_t> folder_id;
  std::string account_id;
  std::optional<std::string> folder_ids_json;  // a JSON array of folder ids
};

using SqlValue = std::variant<int64_t, std::string>;
struct SqlQuery {
  std::string sql;
  std::vector<SqlValue> params;
};

// The full-text query for q in the scope's columns: every word must begin a word there.
// Empty when q holds no word or the scope is the subject (matched as a substring instead).
std::string fts_match(const std::string& q, TextScope scope);

// The trigram query for the sender and recipient filters: each text of three characters or
// more must occur in its column. Empty when neither has three; shorter texts are matched by
// the statement alone.
std::string people_match(const SearchSpec& spec);

enum class HitIndex { text, people };
// Counts an index's hits, stopping at cap: SELECT count(*) ... with the match and cap bound.
SqlQuery build_hit_count(HitIndex index, const std::string& match, int64_t cap);

// The search statement. Its columns are message_item_columns() followed by the folder path.
// match: fts_match() of the query text; people: people_match() of the filters.
SqlQuery build_search(const SearchSpec& spec, const std::string& match, const std::string& people,
                      const SearchPlace& place, Plan plan, int64_t limit);

}  // namespace ov
