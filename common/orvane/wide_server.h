#pragma once
// cpp-httplib, as built by Debian, listens with a backlog of 5. A burst of
// connections beyond that (the client's request pool opening at once, a
// browser's parallel loads) waits out the kernel's SYN-ACK retries — 1 s,
// then 3, 7, 15 — and a TLS connect can time out. Wrap the server type and
// call widen_backlog() after binding; listen() on a listening socket only
// changes its queue length.
#include <sys/socket.h>

namespace orvane {

template <class Base>
struct WideServer : Base {
  using Base::Base;
  void widen_backlog() { ::listen(this->svr_sock_, SOMAXCONN); }
};

}  // namespace orvane
