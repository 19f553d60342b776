#pragma once
// Server-sent event streams of device sessions (/v1/live).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/db.h"

namespace ov {

class LiveHub {
 public:
  struct Stream {
    std::string session_id;
    std::deque<std::string> queue;
    bool closing = false;  // end after the queue is written
    std::condition_variable cv;
  };

  LiveHub(Db& db, std::chrono::milliseconds ping) : db_(db), ping_(ping) {}

  // A new stream of a session. A session keeps at most kMaxPerSession streams; the oldest
  // is ended when a further one opens (a client that reconnects may not have noticed that
  // its old connection died).
  std::shared_ptr<Stream> open(const std::string& session_id);
  void close(const std::shared_ptr<Stream>& s);
  // Waits for the next text to write: event blocks, or a keep-alive comment when nothing
  // happened for a while. nullopt when the stream is to end.
  std::optional<std::string> next(Stream& s);

  // A `mail` event to every stream of every session that holds the account.
  void publish_mail(const std::string& account_id, const std::string& type);
  // `bye` to every stream of the session, which then ends.
  void bye(const std::string& session_id);
  // Ends every stream (server stop); nothing further is accepted.
  void shutdown();
  size_t stream_count();
  bool stopping();

  static constexpr size_t kMaxPerSession = 4;

 private:
  void push_locked(Stream& s, std::string text, bool closing);
  Db& db_;
  std::chrono::milliseconds ping_;
  std::mutex mu_;
  bool stopping_ = false;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Stream>>> by_session_;
};

}  // namespace ov
