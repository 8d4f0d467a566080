#include "zarn/storage/zarn_stream_compression_zlib.h"

namespace zarn::zarn_stream_compression {

namespace {
constexpr int kLevel = 1;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
}  // namespace

bool zlib_impl::deflate_init() {
  _stream = z_stream{};
  return deflateInit2(&_stream, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

void zlib_impl::deflate_end() { deflateEnd(&_stream); }

bool zlib_impl::inflate_init() {
  _stream = z_stream{};
  return inflateInit2(&_stream, kRawWindowBits) == Z_OK;
}

void zlib_impl::inflate_end() { inflateEnd(&_stream); }

int zlib_impl::flush(stream_out_buffer& out) {
  out.produced = 0;
  return result_done;
}

std::uint64_t zlib_impl::getMaxRequiredByteCount(std::uint64_t byteCount) {
  return deflateBound(&_stream, static_cast<uLong>(byteCount));
}

void zlib_impl::_offer(stream_in_buffer& in, stream_out_buffer& out) {
  _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data));
  _stream.avail_in = static_cast<uInt>(in.size);
  _stream.next_out = reinterpret_cast<Bytef*>(out.data);
  _stream.avail_out = static_cast<uInt>(out.capacity);
}

int zlib_impl::deflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) {
  _offer(in, out);
  const int result = ::deflate(&_stream, flushMode);
  if (result != Z_OK) return result == Z_BUF_ERROR ? result_out_of_space : result_failed;
  if (_stream.avail_out != 0) {
    in.consumed = in.size;
    out.produced = out.capacity - _stream.avail_out;
    return result_done;
  }
  in.consumed = in.size - _stream.avail_in;
  out.produced = out.capacity;
  return result_output_full;
}

std::uint64_t zlib_impl::handleCapacityError(const stream_out_buffer&, const stream_in_buffer&, inflate_buffer&) {
  return 0;
}

int zlib_impl::inflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) {
  _offer(in, out);
  const int result = ::inflate(&_stream, flushMode);
  if (result == Z_BUF_ERROR || result == Z_MEM_ERROR) return result_out_of_space;
  // The end of a deflate stream is an error too: a connection's stream never ends.
  if (result != Z_OK) return result_failed;
  in.consumed = in.size - _stream.avail_in;
  out.produced = out.capacity - _stream.avail_out;
  return result_done;
}

}  // namespace zarn::zarn_stream_compression
