#include "toolkit/util/inet/socket_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "toolkit/util/string_utils.h"

namespace bex::inet {

void throw_socket_error(const char* prefix, int err) {
  std::string text(prefix);
  if (::strerrorname_np(err) == nullptr) {
    text += "unknown error value";
  } else {
    char description[512];
    text.append(description, string_utils::strerror(description, sizeof(description), err));
  }
  throw socket_error(text, err);
}

namespace _socket_detail {

void throwInvalidFd(int fd) { throw socket_error("invalid fd: fd = " + std::to_string(fd), EBADF); }

}  // namespace _socket_detail

}  // namespace bex::inet
