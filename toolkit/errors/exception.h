#pragma once

// The toolkit's exception: one text, shared with its copies through the string's reference count.
//
// `raise` throws a copy and `clone` makes a heap copy, both as the object's own type, so a caller can keep
// an exception as a `bex::exception*` and throw it later without losing its type. Every subclass overrides
// both and adds no data.

#include <exception>

#include "toolkit/util/zarn_string.h"

namespace bex {

class exception : public std::exception {
 public:
  exception() noexcept = default;  // the empty text
  explicit exception(const zarn::zarn_string& why) noexcept : _why(why) {}
  exception(const exception& other) noexcept = default;
  exception& operator=(const exception& other) noexcept = default;
  ~exception() override;

  // The text's NUL-terminated characters, valid while the exception lives.
  const char* what() const noexcept override;
  const zarn::zarn_string& why() const noexcept { return _why; }

  // Throws a copy that shares this text.
  [[noreturn]] virtual void raise() const;
  // A heap copy sharing this text; the caller owns it.
  virtual exception* clone() const;

 private:
  zarn::zarn_string _why;
};

}  // namespace bex
