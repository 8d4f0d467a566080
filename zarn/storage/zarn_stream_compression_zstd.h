#pragma once

#include <zstd.h>

#include "zarn/storage/zarn_stream_compression.h"

namespace zarn::zarn_stream_compression {

// Zstandard frames at level 1, with a compression and a decompression stream (each null when absent).
class zstd_impl final : public stream_impl {
 public:
  ~zstd_impl() override;
  bool isFlushSupported() const override { return true; }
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
  std::uint64_t deflateByteCount() const override { return 131072; }
  std::uint64_t inflateByteCount() const override { return 131072; }

 private:
  // Flushes into `out`: -1 on error, -2 while data remains, else 0.
  int _flush(ZSTD_outBuffer& out);

  ZSTD_CStream* _compression = nullptr;
  ZSTD_DStream* _decompression = nullptr;
};

}  // namespace zarn::zarn_stream_compression
