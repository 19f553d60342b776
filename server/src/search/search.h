#pragma once
// Running a message search: one folder, or the whole mailbox within its folder and time
// limits, newest first, with the plan chosen from how many full-text hits there are.
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "mail/store.h"
#include "search/query.h"
#include "storage/db.h"

namespace ov {

using json = nlohmann::json;

// At most this many results per search; the list shows them without paging.
constexpr int64_t kSearchResultLimit = 200;
// A whole-mailbox search looks in the first 80 folders (menu order) and stops after 25 s.
constexpr size_t kSearchMaxFolders = 80;
constexpr std::chrono::milliseconds kWholeMailboxBudget{25000};
// The slower body search beside the main one (deadline=1) answers what it found by then.
constexpr std::chrono::milliseconds kBodySearchBudget{20000};
// Below this many full-text hits the hits are sorted; from it on the date index is walked.
constexpr int64_t kHitsFirstBelow = 1500;

struct SearchResult {
  json items = json::array();
  bool partial = false;    // not every folder was searched, or the time ran out
  bool timed_out = false;  // the time ran out
};

struct SearchLimits {
  int64_t limit = kSearchResultLimit;
  size_t max_folders = kSearchMaxFolders;
  std::optional<std::chrono::milliseconds> budget;  // none: no time limit
};

// folder: the folder searched, or none for the whole mailbox.
SearchResult run_search(Conn& c, const std::string& account_id, const std::optional<Folder>& folder,
                        const SearchSpec& spec, const SearchLimits& limits);

// The plan run_search chooses for the query text's and the filters' matches.
Plan choose_plan(Conn& c, const std::string& match, const std::string& people);

// The statement run_search would run and its parameters, for EXPLAIN QUERY PLAN.
SqlQuery search_statement(Conn& c, const std::string& account_id, const std::optional<Folder>& folder,
                          const SearchSpec& spec, const SearchLimits& limits, bool* partial = nullptr);

// Binds a statement's parameters from position 1.
void bind_params(Stmt& s, const SqlQuery& q);

}  // namespace ov
