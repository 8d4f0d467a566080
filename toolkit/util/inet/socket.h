#pragma once

// The plain handle of one socket descriptor over an address type (`inet_address` or `unix_address`).
//
// It owns the descriptor: closing, or destroying the handle, closes it. Every descriptor is created
// close-on-exec, so programs that plug-ins start never inherit the server's sockets. Not synchronised: the
// owner (a listener, under its state transitions) serialises its use.

#include <cstdint>

#include "toolkit/util/inet/socket_type.h"

namespace bex::inet {

template <typename A>
class socket {
 public:
  socket() noexcept = default;
  ~socket() { close(); }
  socket(const socket&) = delete;
  socket& operator=(const socket&) = delete;

  int fd() const noexcept { return _fd; }
  bool isOpen() const noexcept { return _fd >= 0; }

  // Closes any open descriptor, then creates a close-on-exec socket of `type`. Answers 0 or the system's
  // error number (no descriptor then).
  int open(const socket_type& type) noexcept;
  // SO_REUSEADDR. The answer of the system is not checked: the bind that follows reports what matters.
  void setReuseAddress(bool reuse) noexcept;
  // TCP_DEFER_ACCEPT in seconds; not checked either (not every socket supports it).
  void setDeferAccept(int seconds) noexcept;
  // Binds to the address (its whole `A::bindLength` bytes). Throws `socket_error` "error in bind call in
  // socket::bind; errno = <description>"; for a Unix-domain address with an empty path, ENOENT.
  void bind(const A& address);
  // Throws `socket_error`: "invalid fd: fd = -1" without a descriptor, else "error in listen call in
  // socket::listen; errno = <description>".
  void listen(int backlog);
  // Shuts the descriptor down in both directions and closes it; nothing without a descriptor.
  void shutdownAndClose() noexcept;
  // Closes the descriptor if there is one. Answers 0, or the system's error number when close failed; the
  // handle holds no descriptor afterwards either way.
  int close() noexcept;

 private:
  int32_t _fd = -1;
  int32_t _openedFd = -1;  // the descriptor as opened; -1 again once closed
};

class inet_address;
class unix_address;
extern template class socket<inet_address>;
extern template class socket<unix_address>;

}  // namespace bex::inet
