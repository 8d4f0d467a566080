#pragma once

// The listening socket of one server transport: created for a configured address, given its options, bound,
// later switched to listening, and closed.
//
// Instantiated for `inet_address` (TCP) and `unix_address` (Unix domain). The state moves only by
// compare-and-swap, so of two threads that open, or listen on, the same listener only one does the work and
// the other gets the state as it then is. The other fields are set by the thread that holds the transition
// (the transport's constructing or starting thread), before opening. Failures of creation, bind and listen
// close the socket and leave the listener closed; the caller sees the answer, and `lastError()` says why.
//
// Bind uses SO_REUSEADDR as configured and nothing else: no SO_REUSEPORT, IPV6_V6ONLY at the system default.
// With a TCP port of 0 the listener's address takes the port the kernel chose.

#include <atomic>
#include <cstdint>

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/inet/socket.h"
#include "toolkit/util/inet/unix_address.h"

namespace bex::inet {

template <typename A>
class socket_listener {
 public:
  enum listener_state : int32_t {
    closed = 0,
    open = 1,  // socket created and bound
    listening = 2,
    closing = 4,  // the destructor tearing a listening socket down
  };

  static constexpr uint32_t default_backlog = 65536;
  // TCP_DEFER_ACCEPT: connections are handed to accept once data arrived, or after this many seconds.
  static constexpr int defer_accept_seconds = 30;

  // A default address, no descriptor, backlog 65536, reuse-address and defer-accept on, closed.
  socket_listener() noexcept = default;
  // Tears a listening socket down, or closes a socket that was only bound. Nothing escapes.
  ~socket_listener();
  socket_listener(const socket_listener&) = delete;
  socket_listener& operator=(const socket_listener&) = delete;

  // Configuration, set before opening.
  void setAddress(const A& address) { _address = address; }
  void setBacklog(uint32_t backlog) noexcept { _backlog = backlog; }
  void setReuseAddress(bool reuse) noexcept { _reuseAddress = reuse; }
  void setDeferAccept(bool defer) noexcept { _deferAccept = defer; }

  // The address to bind; after a bind with TCP port 0, the address actually bound.
  const A& address() const noexcept { return _address; }
  int fd() const noexcept { return _socket.fd(); }
  uint32_t backlog() const noexcept { return _backlog; }
  bool reuseAddress() const noexcept { return _reuseAddress; }
  bool deferAccept() const noexcept { return _deferAccept; }
  bool isBound() const noexcept { return _isBound; }
  int32_t state() const noexcept { return _state.load(std::memory_order_acquire); }
  // The error number of the last failed open or listen (the address's `error()` for an unusable address);
  // 0 after a success.
  int lastError() const noexcept { return _lastError; }

  // Claims a closed (or closing) listener, creates, configures and binds its socket. Answers `open` when
  // bound, `closed` when that failed (nothing stays open), or the unchanged state of a listener that was
  // already open or listening.
  int32_t _openListeningSocket();
  // Switches an open listener to listening. True when listening (also when it already was); false for a
  // listener that was not open, or when listen failed (the listener is then closed).
  bool listen();
  // Shuts the socket down and closes it; closed and not bound afterwards.
  void _close() noexcept;

 private:
  A _address;
  socket<A> _socket;
  uint32_t _backlog = default_backlog;
  bool _reuseAddress = true;
  bool _deferAccept = true;
  bool _isBound = false;
  std::atomic<int32_t> _state{closed};
  int _lastError = 0;
};

extern template class socket_listener<inet_address>;
extern template class socket_listener<unix_address>;

}  // namespace bex::inet
