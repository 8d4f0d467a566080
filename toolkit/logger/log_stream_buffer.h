#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/util/base/pretty_byte_count.h"

namespace bex {

// The growable byte buffer in which one log message is built on the calling
// thread before it is handed to the logger. Its memory comes from
// bex::log_stream_allocator in multiples of 128 bytes. The text is not
// NUL-terminated. A buffer is moved (the source is left null, 0, 0), never
// copied; it belongs to one thread at a time.
class log_stream_buffer {
 public:
  log_stream_buffer() = default;
  log_stream_buffer(log_stream_buffer&& other) noexcept;
  log_stream_buffer& operator=(log_stream_buffer&& other) noexcept;
  log_stream_buffer(const log_stream_buffer&) = delete;
  log_stream_buffer& operator=(const log_stream_buffer&) = delete;
  ~log_stream_buffer() { release(); }

  const unsigned char* data() const { return _pData; }
  std::size_t length() const { return _length; }
  std::size_t capacity() const { return _capacity; }

  // Makes the capacity at least `bytes`; never shrinks. A first block is the
  // smallest multiple of 128 not below `bytes`; a larger one is that of the
  // larger of twice the capacity and `bytes`. The text is kept.
  void reserve(std::size_t bytes);

  // Returns the memory and leaves the buffer null, 0, 0. The capacity is
  // swapped to 0 atomically first, so of two releases only one frees.
  void release();

  // Forgets the text but keeps the memory.
  void clear() { _length = 0; }

  void append(const void* data, std::size_t length);
  void append(const char* text);  // up to the NUL, without it
  // The count and " bytes", with the short form in parentheses when enhanced: the same text as the
  // toolkit's text streams write.
  void append(const base::pretty_byte_count& count);

  // Decimal text of a number, written straight into the buffer. A double
  // gets its shortest round-trip digits: integral values without a point
  // (100), zero as 0.0, exponent form below 1e-6 and from 1e21.
  template <class T>
  void append_intrinsic(T value);

 private:
  unsigned char* _pData = nullptr;
  std::uint64_t _length = 0;
  std::uint64_t _capacity = 0;
};

template <>
void log_stream_buffer::append_intrinsic<unsigned long>(unsigned long value);
template <>
void log_stream_buffer::append_intrinsic<unsigned int>(unsigned int value);
template <>
void log_stream_buffer::append_intrinsic<long>(long value);
template <>
void log_stream_buffer::append_intrinsic<int>(int value);
template <>
void log_stream_buffer::append_intrinsic<double>(double value);

}  // namespace bex
