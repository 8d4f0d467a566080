#pragma once

#include <cstdint>

namespace zarn {

// An output buffer of a compressed stream: anonymous private memory that grows by remapping, so growth
// rarely copies. Absent (data null, capacity 0) until mapped; stays mapped until `_unmap`.
struct stream_buffer {
  char* data = nullptr;
  std::uint64_t capacity = 0;
  // Bytes in the buffer, from its start.
  std::uint64_t used = 0;

  bool isMapped() const;
  // Maps `byteCount` bytes in place of nothing; capacity `byteCount`.
  void _map(std::uint64_t byteCount);
  void _unmap();
  // Grows to at least `byteCount`, rounded up to whole pages, keeping the used bytes.
  void reserve(std::uint64_t byteCount);
};

// The deflater's output: compressed bytes waiting to be passed on.
struct deflate_buffer : stream_buffer {};

// An inflater's output; `taken` counts the bytes at the front that the owner has consumed already.
struct inflate_buffer : stream_buffer {
  std::uint64_t taken = 0;
};

}  // namespace zarn
