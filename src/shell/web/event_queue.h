#pragma once
// The events waiting for one web-shell window's page, and the server-sent
// event stream that takes them. Bounded: the oldest go first.
#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

class EventQueue {
 public:
  // Keeps an event for the page (the payload text is shared with the other
  // windows the event went to).
  void push(const std::string& name, std::shared_ptr<const std::string> payload);
  // Ends every stream: the window is gone.
  void close();
  // A new stream for the page (the page was loaded again): the older one ends.
  std::uint64_t open_stream();
  // One step of stream `mine`: writes what is waiting, a keep-alive after
  // 15 s of nothing, or ends the stream when it was closed or replaced.
  bool write_to(std::uint64_t mine, httplib::DataSink& sink);

 private:
  struct Item {
    std::string name;
    std::shared_ptr<const std::string> payload;
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> items_;
  std::size_t bytes_ = 0;  // payload bytes held in items_
  bool closed_ = false;
  // A window shows one page; a new stream means that page was loaded again.
  // The older stream is ended at once: its socket may already be dead, and a
  // writer that only finds out on its next write would take events meant
  // for the new page with it.
  std::uint64_t stream_ = 0;
};

}  // namespace orvane
