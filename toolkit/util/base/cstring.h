#pragma once

// A non-owning view of bytes: a pointer and a length. The viewed text must outlive the view and is not
// NUL-terminated in general. Views compare by their bytes. Cheap to copy; pass by value.

#include <cstddef>
#include <cstring>

#include "toolkit/util/zarn_string.h"

namespace bex::base {

class cstring {
 public:
  constexpr cstring() noexcept = default;
  constexpr cstring(const char* data, std::size_t length) noexcept : _data(data), _length(length) {}
  // The text up to its NUL; a null pointer gives the empty view.
  explicit cstring(const char* text) noexcept
      : _data(text != nullptr ? text : ""), _length(text != nullptr ? std::strlen(text) : 0) {}
  // Views the string's characters; valid while the string is neither changed nor destroyed.
  cstring(const zarn::zarn_string& s) noexcept : _data(s.data()), _length(s.size()) {}

  constexpr const char* data() const noexcept { return _data; }
  constexpr std::size_t size() const noexcept { return _length; }
  constexpr std::size_t length() const noexcept { return _length; }
  constexpr bool empty() const noexcept { return _length == 0; }

  friend bool operator==(cstring a, cstring b) noexcept {
    return a._length == b._length && (a._length == 0 || std::memcmp(a._data, b._data, a._length) == 0);
  }

 private:
  const char* _data = "";
  std::size_t _length = 0;
};

}  // namespace bex::base
