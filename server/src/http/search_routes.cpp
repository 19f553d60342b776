// Message search: GET /v1/accounts/{id}/search.
//   folder=PATH        one folder; the answer is an array of items (each with its folder)
//   all=1              the whole mailbox: {items, partial, timedOut}; the first 80 folders, 25 s
//   deadline=1         the slower search beside the main one: {items, partial, timedOut}, and it
//                      answers what it found when its time runs out
//   q with scope       absent: sender and subject; subject (contains, any position); body;
//                      everything (subject, sender, recipients, body, file names). Words match
//                      the beginnings of words, Turkish letters and case folded.
// Filters: unseen=1, flagged=1, attachments=1, since/before (yyyy-mm-dd, days in Turkish time;
// since inclusive, before exclusive), from, to (contain, folded), larger (KB). Newest first.
#include <ctime>

#include "http/api.h"
#include "mail/labels.h"
#include "mail/mailbox.h"
#include "search/search.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

int64_t day_ms(const std::string& v, const char* key) {
  struct tm tmv {};
  const char* end = v.size() == 10 ? strptime(v.c_str(), "%Y-%m-%d", &tmv) : nullptr;
  // strptime takes 2026-02-31; a day that does not exist is refused.
  if (end && !*end) {
    struct tm back = tmv;
    time_t t = timegm(&back);
    struct tm check {};
    gmtime_r(&t, &check);
    // The days are the user's: Turkey keeps UTC+3 all year.
    if (check.tm_mday == tmv.tm_mday && check.tm_mon == tmv.tm_mon)
      return (static_cast<int64_t>(t) - kTurkeyOffsetMinutes * 60) * 1000;
  }
  throw bad_input(std::string("'") + key + "' yyyy-aa-gg biçiminde bir tarih olmalı.",
                  std::string("'") + key + "' must be a date in the form yyyy-mm-dd.");
}

std::string text_param(const httplib::Request& req, const char* key) {
  std::string v = trim(req.get_param_value(key));
  if (!is_valid_utf8(v) || utf8_length(v) > 200)
    throw bad_input(std::string("'") + key + "' en çok 200 karakter olabilir.",
                    std::string("'") + key + "' can have at most 200 characters.");
  return v;
}

bool flag_param(const httplib::Request& req, const char* key) { return req.get_param_value(key) == "1"; }

SearchSpec parse_spec(const httplib::Request& req) {
  SearchSpec spec;
  spec.q = text_param(req, "q");
  spec.from = text_param(req, "from");
  spec.to = text_param(req, "to");
  std::string scope = req.get_param_value("scope");
  if (scope.empty() || scope == "all") spec.scope = TextScope::sender_subject;
  else if (scope == "subject") spec.scope = TextScope::subject;
  else if (scope == "body") spec.scope = TextScope::body;
  else if (scope == "everything") spec.scope = TextScope::everything;
  else throw bad_input("'scope' subject, body ya da everything olmalı.", "'scope' must be subject, body or everything.");
  spec.unseen = flag_param(req, "unseen");
  spec.flagged = flag_param(req, "flagged");
  spec.attachments = flag_param(req, "attachments");
  if (std::string v = req.get_param_value("since"); !v.empty()) spec.since_ms = day_ms(v, "since");
  if (std::string v = req.get_param_value("before"); !v.empty()) spec.before_ms = day_ms(v, "before");
  if (std::string l = req.get_param_value("larger"); !l.empty()) {
    if (l.size() > 9 || l.find_first_not_of("0123456789") != std::string::npos)
      throw bad_input("'larger' KB cinsinden bir tam sayı olmalı.", "'larger' must be a whole number of KB.");
    spec.larger_bytes = std::stoll(l) * 1024;
  }
  return spec;
}

}  // namespace

void Api::install_search(httplib::Server& svr) {
  on_account(svr, "GET", "/search", [this](AccountRequest& ar) {
    const auto& req = ar.req;
    bool all = flag_param(req, "all");
    bool deadline = flag_param(req, "deadline");
    std::string folder = req.get_param_value("folder");
    if (!all && folder.empty()) throw bad_input("'folder' ya da 'all=1' gerekli.", "'folder' or 'all=1' is required.");
    SearchSpec spec = parse_spec(req);
    SearchLimits limits;
    if (deadline) limits.budget = kBodySearchBudget;
    else if (all) limits.budget = kWholeMailboxBudget;

    SearchResult r = ctx_.db.read([&](Conn& c) {
      std::optional<Folder> f;
      if (!all) f = require_folder(c, ar.account.id, folder);
      SearchResult found = run_search(c, ar.account.id, f, spec, limits);
      fill_labels_by_folder(c, ar.account.id, found.items);
      return found;
    });
    if (all || deadline)
      send_json(ar.res, 200, {{"items", std::move(r.items)}, {"partial", r.partial}, {"timedOut", r.timed_out}});
    else
      send_json(ar.res, 200, std::move(r.items));
  });
}

}  // namespace ov
