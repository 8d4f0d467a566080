#pragma once

#include <cstdint>

#include "zarn/storage/zarn_stream_buffer.h"
#include "zarn/storage/zarn_stream_compression.h"

namespace zarn {

// Decompresses one connection's incoming byte stream into a growing buffer (its own, or one the caller
// passes). The bytes at the front of the buffer up to `taken` are the owner's already; the next inflate
// moves the rest to the front before it writes more. Output is capped: peer bytes that would inflate past
// the maximum message size fail the stream instead of exhausting memory. One thread at a time.
class zarn_stream_inflater {
 public:
  // The transport's largest message.
  static constexpr std::uint64_t kDefaultMaxOutputByteCount = 0xC800000;

  zarn_stream_inflater() = default;
  ~zarn_stream_inflater();
  zarn_stream_inflater(const zarn_stream_inflater&) = delete;
  zarn_stream_inflater& operator=(const zarn_stream_inflater&) = delete;

  // Creates the back end once and maps the buffer; false when the back end cannot be initialised.
  bool init(zarn_compression_type type);
  // Lowers the cap on the bytes a buffer may hold (a transport configured with smaller messages).
  void setMaxOutputByteCount(std::uint64_t byteCount) { _maxOutputByteCount = byteCount; }

  // Inflates into the own buffer, or into `buffer`. Returns the input bytes consumed (without `flush`
  // possibly fewer than `length`; the owner calls again with the rest), or -1 without a buffer, on a
  // back-end failure or once the output would pass the cap.
  std::int64_t inflate(const char* data, std::uint64_t length, bool flush);
  std::int64_t inflate(const char* data, std::uint64_t length, inflate_buffer& buffer, bool flush);

  zarn_stream_compression::stream_impl* backEnd = nullptr;
  inflate_buffer buffer;

 private:
  // Grows the buffer to `byteCount`; false when that passes the cap.
  bool _grow(inflate_buffer& target, std::uint64_t byteCount) const;

  std::uint64_t _maxOutputByteCount = kDefaultMaxOutputByteCount;
};

}  // namespace zarn
