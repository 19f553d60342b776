#pragma once
// The outbound queue: mail for outside domains waits in the database (one row per recipient in
// delivery_recipients, the message in outbound) until it is handed to the next hop over SMTP.
// A recipient is claimed ('sending') before its transaction starts and settled in the same
// database transaction that stores the result, so a stop loses nothing; rows a killed server
// left claimed go back to waiting at start (that one message may then reach the hop twice).
// Retries follow the server clock.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "storage/db.h"

namespace ov {

struct NextHop {
  std::string host;
  int port = 25;
};
// The configured next hop (setting delivery.next_hop); nothing while none is set, and then
// outside mail waits as pending.
std::optional<NextHop> next_hop(Db& db);
void set_next_hop(Db& db, const std::optional<NextHop>& hop);

// How long a recipient waits after its n-th temporary failure (1-based).
int64_t retry_delay_ms(int attempts);

class OutboundQueue {
 public:
  using MailListener = std::function<void(const std::string& account_id)>;
  OutboundQueue(Db& db, MailListener on_mail) : db_(db), on_mail_(std::move(on_mail)) {}
  ~OutboundQueue() { stop(); }

  // Releases claims a killed run left behind, then starts the worker.
  void start();
  // Finishes the transaction under way and stops.
  void stop();
  // Asks the worker to look at the queue now (new mail, a moved clock).
  void wake();
  // One pass over what is due: returns how many recipients were settled.
  int run_once();

 private:
  void loop();
  Db& db_;
  MailListener on_mail_;
  std::thread worker_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool full_batch_ = false;  // the last pass took as many messages as it may: look again at once
  std::atomic<bool> stopping_{false};
};

}  // namespace ov
