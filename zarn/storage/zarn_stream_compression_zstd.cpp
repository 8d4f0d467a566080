#include "zarn/storage/zarn_stream_compression_zstd.h"

namespace zarn::zarn_stream_compression {

namespace {
constexpr int kLevel = 1;
}

zstd_impl::~zstd_impl() {
  deflate_end();
  inflate_end();
}

bool zstd_impl::deflate_init() {
  _compression = ZSTD_createCStream();
  return _compression != nullptr && !ZSTD_isError(ZSTD_initCStream(_compression, kLevel));
}

void zstd_impl::deflate_end() {
  ZSTD_freeCStream(_compression);
  _compression = nullptr;
}

bool zstd_impl::inflate_init() {
  _decompression = ZSTD_createDStream();
  return _decompression != nullptr && !ZSTD_isError(ZSTD_initDStream(_decompression));
}

void zstd_impl::inflate_end() {
  ZSTD_freeDStream(_decompression);
  _decompression = nullptr;
}

int zstd_impl::_flush(ZSTD_outBuffer& out) {
  const std::size_t remaining = ZSTD_flushStream(_compression, &out);
  if (ZSTD_isError(remaining)) return result_failed;
  return remaining != 0 ? result_out_of_space : result_done;
}

int zstd_impl::flush(stream_out_buffer& out) {
  ZSTD_outBuffer buffer{out.data, out.capacity, 0};
  const int result = _flush(buffer);
  out.produced = buffer.pos;
  return result;
}

std::uint64_t zstd_impl::getMaxRequiredByteCount(std::uint64_t byteCount) { return ZSTD_compressBound(byteCount); }

int zstd_impl::deflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) {
  ZSTD_inBuffer input{in.data, in.size, 0};
  ZSTD_outBuffer output{out.data, out.capacity, 0};
  while (input.pos < input.size) {
    if (ZSTD_isError(ZSTD_compressStream(_compression, &output, &input))) return result_failed;
    if (output.pos == output.size && input.pos < input.size) {
      in.consumed = input.pos;
      out.produced = output.pos;
      return result_out_of_space;
    }
  }
  in.consumed = input.pos;
  out.produced = output.pos;
  if (flushMode == flush_none) return result_done;
  const int result = _flush(output);
  out.produced = output.pos;
  return result;
}

std::uint64_t zstd_impl::handleCapacityError(const stream_out_buffer& out, const stream_in_buffer& in,
                                             inflate_buffer& buffer) {
  buffer.used += out.produced;
  return in.consumed;
}

int zstd_impl::inflate(stream_in_buffer& in, int, stream_out_buffer& out) {
  ZSTD_inBuffer input{in.data, in.size, 0};
  ZSTD_outBuffer output{out.data, out.capacity, 0};
  for (;;) {
    const std::size_t result = ZSTD_decompressStream(_decompression, &output, &input);
    if (ZSTD_isError(result)) return result_failed;
    in.consumed = input.pos;
    out.produced = output.pos;
    if (output.pos == output.size) return result_out_of_space;
    if (input.pos == input.size) return result_done;
  }
}

}  // namespace zarn::zarn_stream_compression
