#pragma once
// The device session and the trust tokens over the credential store. Every
// store call runs on one thread of its own, in the order the calls were made,
// so that the UI thread never waits on the store and a forget can never be
// overtaken by a later write.
#include "lib/worker_pool.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/trust_list.h"

namespace orvane {

struct AppState;
class CredentialStore;

// Runs tasks one after another on a thread of its own.
class SerialQueue {
 public:
  SerialQueue() = default;
  // The pool's destructor runs what is queued, then joins.
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> task) { worker_.post(std::move(task)); }
  // Runs fn on the queue and waits for its result. Never from the UI thread.
  template <typename F>
  auto call(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto fut = task->get_future();
    post([task] { (*task)(); });
    return fut.get();
  }
  // Waits until everything posted so far has run.
  void drain() {
    call([] { return 0; });
  }

 private:
  WorkerPool worker_{1};  // one thread: tasks run in the order they were posted
};

class Credentials {
 public:
  Credentials(AppState& state, CredentialStore& store);

  // From memory only: no store access.
  bool has_session() const;
  // A copy of the token, taken under the session's lock.
  std::optional<std::string> session() const;
  // Writes the token to the store (a failure is ignored), then holds it in
  // memory. Waits for the store: call it from a worker.
  void store_session(const std::string& token);
  // Empties the session and raises the live generation at once; deletes the
  // stored entry on the store's thread. Never waits.
  void forget_session();
  // Forgets the session only while it still is `sent` (the token a request
  // carried), so that a late answer to an old request cannot end a session
  // that a sign-in created meanwhile. Answers whether it forgot.
  bool forget_session_if(const std::optional<std::string>& sent);

  // Trust tokens; lookup and remember wait for the store (call from a worker).
  std::optional<std::string> trust_lookup(const std::string& address);
  void trust_remember(const std::string& address, const std::string& token);
  // Never waits.
  void trust_forget(std::optional<std::string> address);

  // Waits until every store operation queued so far has run.
  void flush() { queue_.drain(); }

 private:
  void after_forget();
  AppState& state_;
  CredentialStore& store_;
  TrustStore trust_;
  SerialQueue queue_;
};

}  // namespace orvane
