#include "toolkit/util/inet/unix_address.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bex::inet {
namespace {

// What a Unix-domain peer reports as its remote address.
constexpr char unix_peer_text[] = "127.0.0.1";

}  // namespace

unix_address::unix_address() noexcept : _addr{}, _isPathTooLong(false) {}

unix_address::unix_address(const zarn::zarn_string& path) noexcept : unix_address() { init(path); }

void unix_address::init(const zarn::zarn_string& path) noexcept {
  *this = unix_address();
  const std::size_t length = std::strlen(path.c_str());
  if (length > maxPathLength) {
    _isPathTooLong = true;
    return;
  }
  _addr.sun_family = AF_UNIX;
  std::memcpy(_addr.sun_path, path.c_str(), length);
}

int unix_address::error() const noexcept { return _isPathTooLong ? ENAMETOOLONG : 0; }

void unix_address::getsockname(int fd) noexcept {
  *this = unix_address();
  socklen_t length = sizeof(_addr);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&_addr), &length) != 0 || _addr.sun_family != AF_UNIX) {
    *this = unix_address();
    return;
  }
  // An unnamed socket reports only the family; the path may lack its NUL when it fills the buffer.
  if (length <= offsetof(sockaddr_un, sun_path)) _addr.sun_path[0] = '\0';
  _addr.sun_path[maxPathLength] = '\0';
}

void unix_address::getpeername(int) noexcept {
  *this = unix_address();
  std::memcpy(_addr.sun_path, unix_peer_text, sizeof(unix_peer_text));
}

int unix_address::tryUnlink() const noexcept {
  if (!isValid()) {
    errno = error();
    return -1;
  }
  struct stat info;
  if (::lstat(_addr.sun_path, &info) != 0) return -1;
  if (!S_ISSOCK(info.st_mode)) {
    errno = ENOTSOCK;
    return -1;
  }
  return ::unlink(_addr.sun_path);
}

}  // namespace bex::inet
