#include "lib/transfer_loop.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane {

namespace {
using Clock = std::chrono::steady_clock;
// Connections kept open for later transfers (libcurl's own default follows
// the number of transfers at the moment, so a burst would close most of
// them again as it drains).
constexpr long kKeptConnections = 128;
}  // namespace

struct TransferLoop::State {
  CURLM* multi = nullptr;
  int wake[2] = {-1, -1};  // a byte in the pipe wakes the loop

  std::atomic<std::size_t> in_flight{0};
  std::mutex mu;  // guards `incoming` and `stopping`
  std::vector<std::pair<CURL*, Done>> incoming;
  bool stopping = false;

  // The loop's own; touched on its thread only.
  std::unordered_map<curl_socket_t, short> sockets;  // poll events libcurl wants
  bool timer = false;
  Clock::time_point deadline;
  std::unordered_map<CURL*, Done> running;
  std::thread thread;

  ~State() {
    if (multi) curl_multi_cleanup(multi);
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  static int on_socket(CURL*, curl_socket_t s, int what, void* user, void*) {
    auto* st = static_cast<State*>(user);
    if (what == CURL_POLL_REMOVE) {
      st->sockets.erase(s);
    } else {
      st->sockets[s] = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
    }
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* user) {
    auto* st = static_cast<State*>(user);
    st->timer = timeout_ms >= 0;
    if (st->timer) st->deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return 0;
  }

  void end(CURL* h, CURLcode rc) {
    auto it = running.find(h);
    if (it == running.end()) return;
    Done done = std::move(it->second);
    running.erase(it);
    curl_multi_remove_handle(multi, h);
    in_flight.fetch_sub(1, std::memory_order_relaxed);
    done(h, rc);
  }

  void take_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) end(msg->easy_handle, msg->data.result);
    }
  }

  // Takes the transfers handed over since the last round; false once the loop is to end.
  bool take_incoming() {
    std::vector<std::pair<CURL*, Done>> taken;
    bool stop;
    {
      std::lock_guard lock(mu);
      taken.swap(incoming);
      stop = stopping;
    }
    for (auto& [h, done] : taken) {
      running.emplace(h, std::move(done));
      if (curl_multi_add_handle(multi, h) != CURLM_OK) end(h, CURLE_FAILED_INIT);
    }
    return !stop;
  }

  void run() {
    std::vector<pollfd> fds;
    int still = 0;
    while (take_incoming()) {
      fds.clear();
      fds.push_back(pollfd{wake[0], POLLIN, 0});
      for (const auto& [s, events] : sockets) fds.push_back(pollfd{s, events, 0});
      int wait = -1;
      if (timer) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(0, std::min<long long>(ms, 60000)));
      }
      if (::poll(fds.data(), fds.size(), wait) < 0) continue;  // a signal: look again
      if (fds[0].revents) {
        char buf[64];
        while (::read(wake[0], buf, sizeof buf) > 0) {
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        short r = fds[i].revents;
        if (!r) continue;
        int flags = ((r & (POLLIN | POLLHUP)) ? CURL_CSELECT_IN : 0) | ((r & POLLOUT) ? CURL_CSELECT_OUT : 0) |
                    ((r & (POLLERR | POLLNVAL)) ? CURL_CSELECT_ERR : 0);
        curl_multi_socket_action(multi, fds[i].fd, flags, &still);
      }
      if (timer && Clock::now() >= deadline) {
        timer = false;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &still);
      }
      take_finished();
    }
    while (!running.empty()) end(running.begin()->first, CURLE_ABORTED_BY_CALLBACK);
  }
};

TransferLoop::TransferLoop() : state_(std::make_shared<State>()) {
  State& st = *state_;
  st.multi = curl_multi_init();
  if (!st.multi || ::pipe(st.wake) != 0) throw std::runtime_error("transfer loop");
  for (int fd : st.wake) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  curl_multi_setopt(st.multi, CURLMOPT_SOCKETFUNCTION, &State::on_socket);
  curl_multi_setopt(st.multi, CURLMOPT_SOCKETDATA, &st);
  curl_multi_setopt(st.multi, CURLMOPT_TIMERFUNCTION, &State::on_timer);
  curl_multi_setopt(st.multi, CURLMOPT_TIMERDATA, &st);
  curl_multi_setopt(st.multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
  // The thread holds the state too: a loop told to end from inside one of its
  // own callbacks finishes that round on it.
  st.thread = std::thread([keep = state_] { keep->run(); });
}

TransferLoop::~TransferLoop() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
  }
  [[maybe_unused]] auto n = ::write(state_->wake[1], "x", 1);
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    state_->thread.detach();
  } else {
    state_->thread.join();
  }
}

std::size_t TransferLoop::in_flight() const { return state_->in_flight.load(std::memory_order_relaxed); }

void TransferLoop::start(void* handle, Done done) {
  CURL* h = static_cast<CURL*>(handle);
  {
    std::lock_guard lock(state_->mu);
    if (!state_->stopping) {
      state_->in_flight.fetch_add(1, std::memory_order_relaxed);
      state_->incoming.emplace_back(h, std::move(done));
      done = nullptr;
    }
  }
  if (done) return done(h, CURLE_ABORTED_BY_CALLBACK);
  // A full pipe already holds a wake-up.
  [[maybe_unused]] auto n = ::write(state_->wake[1], "x", 1);
}

}  // namespace orvane
