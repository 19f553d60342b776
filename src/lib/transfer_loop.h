#pragma once
// One thread that drives every transfer handed to it through one libcurl
// multi handle: a request in flight costs a socket and a few callbacks, not a
// thread waiting for the network. The multi handle also keeps the connections
// of every transfer that went through it for the next one.
#include <cstddef>
#include <functional>
#include <memory>

namespace orvane {

class TransferLoop {
 public:
  // What ends a transfer: the easy handle (given back) and libcurl's result
  // code for it. Runs on the loop's thread and must not block.
  using Done = std::function<void(void* handle, int result)>;

  TransferLoop();
  // Transfers still in flight end with CURLE_ABORTED_BY_CALLBACK.
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Starts a transfer of an easy handle with its options set; any thread.
  void start(void* handle, Done done);
  // Transfers started and not yet ended.
  std::size_t in_flight() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvane
