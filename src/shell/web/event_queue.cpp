#include "shell/web/event_queue.h"

#include <algorithm>
#include <chrono>

#include "lib/commands.h"

namespace orvane {

namespace {
// Events kept for a page that has not taken them yet, by number and by the
// bytes of their payloads; the oldest go first. The byte bound holds two of
// the largest payloads a page may send.
constexpr std::size_t kQueuedEventsMax = 10000;
constexpr std::size_t kQueuedBytesMax = 2 * kEventBodyMax;
}  // namespace

void EventQueue::push(const std::string& name, std::shared_ptr<const std::string> payload) {
  {
    std::lock_guard lock(mu_);
    bytes_ += payload->size();
    items_.push_back(Item{name, std::move(payload)});
    while (items_.size() > 1 && (items_.size() > kQueuedEventsMax || bytes_ > kQueuedBytesMax)) {
      bytes_ -= items_.front().payload->size();
      items_.pop_front();
    }
  }
  cv_.notify_all();
}

void EventQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::uint64_t EventQueue::open_stream() {
  std::uint64_t mine;
  {
    std::lock_guard lock(mu_);
    mine = ++stream_;
  }
  cv_.notify_all();
  return mine;
}

bool EventQueue::write_to(std::uint64_t mine, httplib::DataSink& sink) {
  std::unique_lock lock(mu_);
  auto replaced = [&] { return stream_ != mine; };
  if (!cv_.wait_for(lock, std::chrono::seconds(15), [&] { return closed_ || replaced() || !items_.empty(); })) {
    lock.unlock();
    return sink.write(": keep-alive\n\n", 14);
  }
  if (closed_ || replaced()) {
    lock.unlock();
    sink.done();
    return true;
  }
  std::deque<Item> taken;
  taken.swap(items_);
  bytes_ = 0;
  lock.unlock();
  // The server copies each piece it is given into a chunk of its own: a
  // large payload goes in slices, so that streams writing the same event at
  // once do not each hold whole copies of it.
  constexpr std::size_t kSlice = 256 * 1024;
  for (const auto& e : taken) {
    std::string head = "event: " + e.name + "\ndata: ";
    if (!sink.write(head.data(), head.size())) return false;
    const std::string& text = *e.payload;
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
      if (!sink.write(text.data() + at, std::min(kSlice, text.size() - at))) return false;
    }
    if (!sink.write("\n\n", 2)) return false;
  }
  return true;
}

}  // namespace orvane
