#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/util/base/cstring.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

// What a log stream writes into.
struct log_stream_traits {
  using buffer_type = log_stream_buffer;
};

// The stream through which the text of one log record is written: the error
// streams of the catalogue imbue their pieces and values into it, and types
// of other components add their own `operator<<` for it. Values are written
// as they are: nothing is padded, quoted, escaped or separated.
template <class Traits>
class log_stream_impl {
 public:
  using buffer_type = typename Traits::buffer_type;

  log_stream_impl() = default;
  // Starts with room for `bytes` (1024 for a record, 4096 with a backtrace).
  explicit log_stream_impl(std::size_t bytes) { _buffer.reserve(bytes); }

  // The text built so far; a finished record is moved out of it.
  buffer_type& buffer() { return _buffer; }
  const buffer_type& buffer() const { return _buffer; }

  void append(const void* data, std::size_t length) { _buffer.append(data, length); }

  // Texts: their characters; a null pointer writes nothing.
  log_stream_impl& operator<<(const char* text) {
    if (text != nullptr) _buffer.append(text, std::strlen(text));
    return *this;
  }
  log_stream_impl& operator<<(const std::string& text) {
    _buffer.append(text.data(), text.size());
    return *this;
  }
  log_stream_impl& operator<<(const zarn::zarn_string& text) {
    _buffer.append(text.data(), text.length());
    return *this;
  }
  log_stream_impl& operator<<(const base::cstring& text) {
    _buffer.append(text.data(), text.length());
    return *this;
  }

  // Integers in decimal, negative ones after a "-".
  log_stream_impl& operator<<(int value) { return _intrinsic(value); }
  log_stream_impl& operator<<(long value) { return _intrinsic(value); }
  log_stream_impl& operator<<(long long value) { return _intrinsic(long(value)); }
  log_stream_impl& operator<<(unsigned int value) { return _intrinsic(value); }
  log_stream_impl& operator<<(unsigned long value) { return _intrinsic(value); }
  log_stream_impl& operator<<(unsigned long long value) { return _intrinsic((unsigned long)value); }

  // Shortest round-trip decimal form.
  log_stream_impl& operator<<(double value) { return _intrinsic(value); }

  log_stream_impl& operator<<(bool value) {
    _buffer.append(value ? "1" : "0", 1);
    return *this;
  }

  // Addresses: "0x" and sixteen upper-case hexadecimal digits.
  log_stream_impl& operator<<(const void* address) {
    char text[_ostr_stream_detail::max_pointer_text];
    _buffer.append(text, std::size_t(_ostr_stream_detail::writePointer(text, address) - text));
    return *this;
  }

  // Atomic values are read once.
  template <class T>
  log_stream_impl& operator<<(const std::atomic<T>& value) {
    return *this << value.load(std::memory_order_relaxed);
  }

 private:
  template <class T>
  log_stream_impl& _intrinsic(T value) {
    _buffer.template append_intrinsic<T>(value);
    return *this;
  }

  buffer_type _buffer;
};

using log_stream = log_stream_impl<log_stream_traits>;

}  // namespace bex
