#include "toolkit/util/inet/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/inet/socket_error.h"
#include "toolkit/util/inet/unix_address.h"

namespace bex::inet {

template <typename A>
int socket<A>::open(const socket_type& type) noexcept {
  close();
  const int fd = ::socket(type.family, type.type | SOCK_CLOEXEC, type.protocol);
  if (fd < 0) return errno;
  _fd = fd;
  _openedFd = fd;
  return 0;
}

template <typename A>
void socket<A>::setReuseAddress(bool reuse) noexcept {
  const int value = reuse ? 1 : 0;
  ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value));
}

template <typename A>
void socket<A>::setDeferAccept(int seconds) noexcept {
  ::setsockopt(_fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof(seconds));
}

template <typename A>
void socket<A>::bind(const A& address) {
  constexpr const char* prefix = "error in bind call in socket::bind; errno = ";
  if constexpr (std::is_same_v<A, unix_address>) {
    // Bound whole, an empty path would name the abstract socket of NUL bytes, not a file: refused as a
    // file system call refuses an empty path.
    if (address.isPathEmpty()) throw_socket_error(prefix, ENOENT);
  }
  if (::bind(_fd, address.sockAddr(), A::bindLength) != 0) throw_socket_error(prefix, errno);
}

template <typename A>
void socket<A>::listen(int backlog) {
  if (_fd < 0) _socket_detail::throwInvalidFd(_fd);
  if (::listen(_fd, backlog) != 0) throw_socket_error("error in listen call in socket::listen; errno = ", errno);
}

template <typename A>
void socket<A>::shutdownAndClose() noexcept {
  if (_fd < 0) return;
  ::shutdown(_fd, SHUT_RDWR);
  ::close(_fd);
  _fd = -1;
  _openedFd = -1;
}

template <typename A>
int socket<A>::close() noexcept {
  if (_fd < 0) {
    _openedFd = -1;
    return 0;
  }
  const int rc = ::close(_fd);
  const int err = rc == 0 ? 0 : errno;
  _fd = -1;
  _openedFd = -1;
  return err;
}

template class socket<inet_address>;
template class socket<unix_address>;

}  // namespace bex::inet
