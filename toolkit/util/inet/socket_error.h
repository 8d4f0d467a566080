#pragma once

// The errors that socket operations throw. Both are `std::runtime_error`s; `socket_error` also keeps the
// error number, so that a caller that catches it can report why the call failed.

#include <stdexcept>
#include <string>

namespace bex::inet {

class socket_error : public std::runtime_error {
 public:
  socket_error(const std::string& text, int err) : std::runtime_error(text), _err(err) {}
  int errorNumber() const noexcept { return _err; }

 private:
  int _err;
};

// Throws a `socket_error` whose text is `prefix` followed by the system's description of `err`, or by
// "unknown error value" when the system does not know the number.
[[noreturn]] void throw_socket_error(const char* prefix, int err);

namespace _socket_detail {

// Throws a `socket_error` (EBADF) whose text is "invalid fd: fd = " followed by `fd` in decimal.
[[noreturn]] void throwInvalidFd(int fd);

}  // namespace _socket_detail

}  // namespace bex::inet
