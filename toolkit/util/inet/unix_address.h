#pragma once

// A Unix-domain socket path, as the Unix transport binds it and reports its peers.
//
// A plain value holding the system's Unix-domain socket address, copied bytewise. A path must fit the
// address (at most `maxPathLength` bytes); a longer one is refused rather than cut, so that nothing is bound
// or removed at a path other than the one configured. An empty path is a valid value that names no file:
// binding it fails. Not synchronised: one owner at a time.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>

#include "toolkit/util/inet/socket_type.h"
#include "toolkit/util/zarn_string.h"

namespace bex::inet {

class unix_address {
 public:
  static constexpr std::size_t maxPathLength = sizeof(sockaddr_un::sun_path) - 1;
  // Length handed to bind: the whole Unix-domain socket address.
  static constexpr socklen_t bindLength = sizeof(sockaddr_un);

  // All zero: no family, empty path.
  unix_address() noexcept;
  // Family AF_UNIX and the path (up to its first NUL). A path longer than `maxPathLength` leaves the value
  // all zero and invalid (`error()` ENAMETOOLONG).
  explicit unix_address(const zarn::zarn_string& path) noexcept;
  void init(const zarn::zarn_string& path) noexcept;

  unix_address(const unix_address&) noexcept = default;
  unix_address& operator=(const unix_address&) noexcept = default;

  // {SOCK_STREAM, AF_UNIX, 0}.
  socket_type socketType() const noexcept { return socket_type{SOCK_STREAM, AF_UNIX, 0}; }
  zarn::zarn_string socketPath() const { return zarn::zarn_string(_addr.sun_path); }
  zarn::zarn_string address() const { return socketPath(); }
  zarn::zarn_string asString() const { return socketPath(); }

  // False only for a path refused as too long.
  bool isValid() const noexcept { return !_isPathTooLong; }
  // 0 when valid; ENAMETOOLONG for a refused path.
  int error() const noexcept;
  bool isPathEmpty() const noexcept { return _addr.sun_path[0] == '\0'; }

  // Zeroes the value and reads the socket's own address; the path stays empty when that fails.
  void getsockname(int fd) noexcept;
  // Does not ask the system: every Unix-domain peer is reported as "127.0.0.1" (family 0), so that client
  // information and logs show one remote address for all of them.
  void getpeername(int fd) noexcept;

  // Removes a stale socket file at the path before a listener binds it. Only a socket is removed: anything
  // else at the path is left alone and answers -1 with errno ENOTSOCK. Answers 0 or -1 (errno set).
  int tryUnlink() const noexcept;

  // The system socket address for bind and connect.
  const sockaddr* sockAddr() const noexcept { return reinterpret_cast<const sockaddr*>(&_addr); }

 private:
  sockaddr_un _addr;
  bool _isPathTooLong;
};

}  // namespace bex::inet
