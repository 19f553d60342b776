#include "search/search.h"

#include <mutex>
#include <set>

#include "mail/mailbox.h"

namespace ov {

namespace {

// SQL texts stay alive for the connection statement caches, which key on the pointer. The
// texts are made of fixed fragments, so there are only so many of them.
const char* keep_sql(const std::string& sql) {
  static std::set<std::string> texts;
  static std::mutex mu;
  std::lock_guard lk(mu);
  return texts.insert(sql).first->c_str();
}

// Interrupts the connection's statements once the deadline has passed, until destroyed.
class Deadline {
 public:
  Deadline(sqlite3* db, std::optional<std::chrono::milliseconds> budget) : db_(db) {
    if (!budget) return;
    at_ = std::chrono::steady_clock::now() + *budget;
    sqlite3_progress_handler(db_, 2000, &Deadline::check, this);
  }
  ~Deadline() {
    if (at_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  }
  Deadline(const Deadline&) = delete;
  bool passed() const { return at_ && std::chrono::steady_clock::now() >= *at_; }

 private:
  static int check(void* self) { return static_cast<Deadline*>(self)->passed() ? 1 : 0; }
  sqlite3* db_;
  std::optional<std::chrono::steady_clock::time_point> at_;
};

// The account's folders in menu order: role folders first, then the others by path.
std::vector<int64_t> folders_in_menu_order(Conn& c, const std::string& account_id, size_t cap) {
  auto s = c.prepare(
      "SELECT id FROM folders WHERE account_id = ? ORDER BY CASE role WHEN 'inbox' THEN 0 WHEN 'drafts' THEN 1 "
      "WHEN 'sent' THEN 2 WHEN 'archive' THEN 3 WHEN 'junk' THEN 4 WHEN 'trash' THEN 5 ELSE 6 END, path LIMIT ?");
  s.args(account_id, static_cast<int64_t>(cap));
  std::vector<int64_t> out;
  while (s.step()) out.push_back(s.i64(0));
  return out;
}

}  // namespace

void bind_params(Stmt& s, const SqlQuery& q) {
  for (size_t i = 0; i < q.params.size(); ++i) {
    int at = static_cast<int>(i + 1);
    std::visit([&](auto& v) { s.bind(at, v); }, q.params[i]);
  }
}

namespace {

bool few_hits(Conn& c, HitIndex index, const std::string& match) {
  SqlQuery q = build_hit_count(index, match, kHitsFirstBelow);
  auto s = c.prepare(keep_sql(q.sql));
  bind_params(s, q);
  s.step();
  return s.i64(0) < kHitsFirstBelow;
}

}  // namespace

Plan choose_plan(Conn& c, const std::string& match, const std::string& people) {
  if (!match.empty() && few_hits(c, HitIndex::text, match)) return Plan::hits_first;
  if (!people.empty() && few_hits(c, HitIndex::people, people)) return Plan::people_first;
  return Plan::by_date;
}

SqlQuery search_statement(Conn& c, const std::string& account_id, const std::optional<Folder>& folder,
                          const SearchSpec& spec, const SearchLimits& limits, bool* partial) {
  std::string match = fts_match(spec.q, spec.scope);
  std::string people = people_match(spec);
  Plan plan = choose_plan(c, match, people);
  SearchPlace place;
  place.account_id = account_id;
  if (folder) {
    place.folder_id = folder->id;
  } else {
    auto ids = folders_in_menu_order(c, account_id, limits.max_folders + 1);
    if (ids.size() > limits.max_folders) {
      ids.resize(limits.max_folders);
      place.folder_ids_json = json(ids).dump();
      if (partial) *partial = true;
    }
  }
  return build_search(spec, match, people, place, plan, limits.limit);
}

SearchResult run_search(Conn& c, const std::string& account_id, const std::optional<Folder>& folder,
                        const SearchSpec& spec, const SearchLimits& limits) {
  SearchResult out;
  // Query text with no word in it (punctuation only) finds nothing.
  if (!spec.q.empty() && spec.scope != TextScope::subject && fts_match(spec.q, spec.scope).empty()) return out;
  Deadline deadline(c.raw(), limits.budget);
  try {
    SqlQuery q = search_statement(c, account_id, folder, spec, limits, &out.partial);
    auto s = c.prepare(keep_sql(q.sql));
    bind_params(s, q);
    while (!deadline.passed() && s.step()) {
      json it = message_item(s);
      it["folder"] = s.text(15);
      out.items.push_back(std::move(it));
    }
    if (deadline.passed()) out.partial = out.timed_out = true;
  } catch (const DbError& e) {
    if (e.rc != SQLITE_INTERRUPT) throw;
    // What was found before the time ran out is the answer, marked as such.
    out.partial = out.timed_out = true;
  }
  return out;
}

}  // namespace ov
