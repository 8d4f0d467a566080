#include "zarn/storage/zarn_stream_compression.h"

#include <zlib.h>

#include <cstring>

#include "zarn/storage/zarn_stream_compression_zlib.h"
#include "zarn/storage/zarn_stream_compression_zstd.h"

namespace zarn::zarn_stream_compression {

namespace {

constexpr std::uint32_t kZstdMagic = 0xFD2FB528;
constexpr std::uint64_t kProbeInputByteCount = 64;
constexpr std::uint64_t kProbeOutputByteCount = 128;
constexpr int kRawWindowBits = -15;

stream_impl* backEnd(std::uint64_t handle) { return reinterpret_cast<stream_impl*>(handle); }

std::uint64_t initialised(zarn_compression_type type, bool (stream_impl::*init)()) {
  return reinterpret_cast<std::uint64_t>(_zarn_stream_compression_detail::createBackEnd(type, init));
}

// Whether the first bytes inflate as raw deflate, and what they give.
bool probeRawDeflate(const char* data, std::uint64_t length, const accept_function& accept) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK) return false;
  unsigned char output[kProbeOutputByteCount];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(std::min(length, kProbeInputByteCount));
  stream.next_out = output;
  stream.avail_out = sizeof(output);
  const int result = ::inflate(&stream, Z_SYNC_FLUSH);
  const std::uint64_t produced = sizeof(output) - stream.avail_out;
  inflateEnd(&stream);
  if (result != Z_OK) return false;
  return accept(reinterpret_cast<const char*>(output), produced);
}

}  // namespace

namespace _zarn_stream_compression_detail {

stream_impl* createBackEnd(zarn_compression_type type, bool (stream_impl::*init)()) {
  stream_impl* created = type == compression_zstd ? static_cast<stream_impl*>(new zstd_impl()) : new zlib_impl();
  if ((created->*init)()) return created;
  delete created;
  return nullptr;
}

}  // namespace _zarn_stream_compression_detail

std::uint64_t deflate_init(zarn_compression_type type) { return initialised(type, &stream_impl::deflate_init); }
std::uint64_t inflate_init(zarn_compression_type type) { return initialised(type, &stream_impl::inflate_init); }

void deflate_end(std::uint64_t handle) {
  if (handle == 0) return;
  backEnd(handle)->deflate_end();
  delete backEnd(handle);
}

void inflate_end(std::uint64_t handle) {
  if (handle == 0) return;
  backEnd(handle)->inflate_end();
  delete backEnd(handle);
}

int deflate(std::uint64_t handle, stream_in_buffer& in, int flushMode, stream_out_buffer& out) {
  return backEnd(handle)->deflate(in, flushMode, out);
}

int inflate(std::uint64_t handle, stream_in_buffer& in, int flushMode, stream_out_buffer& out) {
  return backEnd(handle)->inflate(in, flushMode, out);
}

std::uint64_t deflateByteCount(std::uint64_t handle) { return backEnd(handle)->deflateByteCount(); }
std::uint64_t inflateByteCount(std::uint64_t handle) { return backEnd(handle)->inflateByteCount(); }

bool is_inflatable(const char* data, std::uint64_t length, const accept_function& accept, zarn_compression_type& type) {
  if (zstd::is_inflatable(data, length)) {
    type = compression_zstd;
    return true;
  }
  if (!probeRawDeflate(data, length, accept)) return false;
  type = compression_zlib;
  return true;
}

void test() {}

bool zstd::is_inflatable(const char* data, std::uint64_t length) {
  if (length < sizeof(kZstdMagic)) return false;
  std::uint32_t magic;
  std::memcpy(&magic, data, sizeof(magic));
  return magic == kZstdMagic;
}

}  // namespace zarn::zarn_stream_compression
