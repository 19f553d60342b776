/*
 * Passes event text from publishers to the writers waiting on each session's streams. Publishers
 * append to a stream's queue and wake its condition variable, and next() sleeps on that variable
 * and takes whatever has queued up. One mutex guards the session map, the queues and the end
 * flags. Ending a stream marks it and drops it from the map, so its holder can still drain the
 * queue before next() returns nullopt.
 */
#include "http/live.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "auth/sessions.h"

namespace ov {

std::shared_ptr<LiveHub::Stream> LiveHub::open(const std::string& session_id) {
  auto s = std::make_shared<Stream>();
  s->session_id = session_id;
  std::lock_guard lk(mu_);
  // Checked under the lock, so no stream joins the map after shutdown() has cleared it; callers
  // must handle nullptr.
  if (stopping_) return nullptr;
  auto& v = by_session_[session_id];
  while (v.size() >= kMaxPerSession) {
    push_locked(*v.front(), {}, true);
    v.erase(v.begin());
  }
  v.push_back(s);
  return s;
}

void LiveHub::close(const std::shared_ptr<Stream>& s) {
  std::lock_guard lk(mu_);
  auto it = by_session_.find(s->session_id);
  if (it == by_session_.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), s), v.end());
  if (v.empty()) by_session_.erase(it);
}

void LiveHub::push_locked(Stream& s, std::string text, bool closing) {
  if (!text.empty()) s.queue.push_back(std::move(text));
  if (closing) s.closing = true;
  s.cv.notify_all();
}

std::optional<std::string> LiveHub::next(Stream& s) {
  std::unique_lock lk(mu_);
  s.cv.wait_for(lk, ping_, [&] { return !s.queue.empty() || s.closing || stopping_; });
  // Queued text comes before the end check, so a bye block pushed together with closing is still
  // returned.
  if (!s.queue.empty()) {
    std::string out;
    while (!s.queue.empty()) {
      out += s.queue.front();
      s.queue.pop_front();
    }
    return out;
  }
  if (s.closing || stopping_) return std::nullopt;
  return std::string(": keep-alive\n\n");
}

void LiveHub::publish_mail(const std::string& account_id, const std::string& type) {
  std::vector<std::string> sessions;
  try {
    // Runs before mu_ is taken, so a slow query does not hold up the streams.
    sessions = db_.read([&](Conn& c) { return sessions_holding(c, account_id); });
  } catch (...) {
    return;  // the stop closed the database; nobody is listening any more
  }
  std::string block = "event: mail\ndata: " +
                      nlohmann::json{{"account", account_id}, {"type", type}}.dump() + "\n\n";
  std::lock_guard lk(mu_);
  for (auto& sid : sessions) {
    auto it = by_session_.find(sid);
    if (it == by_session_.end()) continue;
    for (auto& st : it->second) push_locked(*st, block, false);
  }
}

void LiveHub::bye(const std::string& session_id) {
  std::lock_guard lk(mu_);
  auto it = by_session_.find(session_id);
  if (it == by_session_.end()) return;
  for (auto& st : it->second) push_locked(*st, "event: bye\ndata: {}\n\n", true);
  // A later close() of these streams finds no entry, or only newer streams, and removes nothing.
  by_session_.erase(it);
}

void LiveHub::shutdown() {
  std::lock_guard lk(mu_);
  stopping_ = true;
  for (auto& [sid, v] : by_session_)
    for (auto& st : v) push_locked(*st, {}, true);
  by_session_.clear();
}

size_t LiveHub::stream_count() {
  std::lock_guard lk(mu_);
  size_t n = 0;
  for (auto& [sid, v] : by_session_) n += v.size();
  return n;
}

bool LiveHub::stopping() {
  std::lock_guard lk(mu_);
  return stopping_;
}

}  // namespace ov
