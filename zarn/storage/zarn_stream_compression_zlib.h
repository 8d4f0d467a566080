#pragma once

#include <zlib.h>

#include "zarn/storage/zarn_stream_compression.h"

namespace zarn::zarn_stream_compression {

// Raw deflate (no header, 32 KiB window) at level 1; one z_stream serves either direction.
class zlib_impl final : public stream_impl {
 public:
  bool isFlushSupported() const override { return false; }
  bool deflate_init() override;
  void deflate_end() override;
  bool inflate_init() override;
  void inflate_end() override;
  int flush(stream_out_buffer& out) override;
  std::uint64_t getMaxRequiredByteCount(std::uint64_t byteCount) override;
  int deflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) override;
  std::uint64_t handleCapacityError(const stream_out_buffer& out, const stream_in_buffer& in,
                                    inflate_buffer& buffer) override;
  int inflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) override;
  std::uint64_t deflateByteCount() const override { return 4096; }
  std::uint64_t inflateByteCount() const override { return 131072; }

 private:
  void _offer(stream_in_buffer& in, stream_out_buffer& out);

  z_stream _stream{};
};

}  // namespace zarn::zarn_stream_compression
