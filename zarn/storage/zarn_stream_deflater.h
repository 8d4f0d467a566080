#pragma once

#include <cstdint>

#include "zarn/storage/zarn_stream_buffer.h"
#include "zarn/storage/zarn_stream_compression.h"

namespace zarn {

// Compresses one connection's outgoing byte stream into a growing buffer. A sync flush is forced whenever
// more than 4096 bytes of input have arrived since the last one, so the peer never waits long for data.
//
// The owner passes on the bytes between `taken` and `buffer.used`, advancing `taken`; once everything is
// passed on it zeroes `taken`, `buffer.used`, `totalInput` and `syncMark` (and calls `flush` when the back
// end supports flushing). One thread at a time.
class zarn_stream_deflater {
 public:
  zarn_stream_deflater() = default;
  ~zarn_stream_deflater();
  zarn_stream_deflater(const zarn_stream_deflater&) = delete;
  zarn_stream_deflater& operator=(const zarn_stream_deflater&) = delete;

  // Creates the back end once and maps the buffer (at least 128 KiB).
  void init(zarn_compression_type type);
  // Compresses all `length` bytes into the buffer, with a sync flush when `flush` is true; returns the
  // bytes consumed, or -1 without a back end or on a back-end failure.
  std::int64_t deflate(const char* data, std::uint64_t length, bool flush);
  // Writes what the back end holds back, growing the buffer as needed.
  void flush();

  zarn_stream_compression::stream_impl* backEnd = nullptr;
  std::uint64_t syncMark = 0;
  deflate_buffer buffer;
  std::uint64_t totalInput = 0;
  std::uint64_t taken = 0;
  bool isFlushSupported = false;
};

}  // namespace zarn
