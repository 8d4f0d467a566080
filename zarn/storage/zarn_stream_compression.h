#pragma once

#include <cstdint>
#include <functional>

#include "zarn/storage/zarn_compression_type.h"
#include "zarn/storage/zarn_stream_buffer.h"

// Stream compression of connections' byte streams with zlib's raw deflate or Zstandard, both at level 1:
// a common back-end interface, a handle-based interface over it and the detection of a compressed stream.
// Each handle belongs to one connection and is used by one thread at a time.
namespace zarn::zarn_stream_compression {

// Input offered to a back end; it sets `consumed`.
struct stream_in_buffer {
  const char* data;
  std::uint64_t size;
  std::uint64_t consumed;
};

// Output space offered to a back end; it sets `produced`.
struct stream_out_buffer {
  char* data;
  std::uint64_t produced;
  std::uint64_t capacity;
};

// Results of `deflate`, `inflate` and `flush`.
inline constexpr int result_done = 0;
inline constexpr int result_failed = -1;
// The caller must grow the output and call again.
inline constexpr int result_out_of_space = -2;
// zlib deflate: the output filled before all input was taken.
inline constexpr int result_output_full = -3;

// Flush modes: none, or a sync flush (zlib's Z_SYNC_FLUSH).
inline constexpr int flush_none = 0;
inline constexpr int flush_sync = 2;

// One compression or decompression stream of one algorithm.
class stream_impl {
 public:
  virtual ~stream_impl() = default;
  virtual bool isFlushSupported() const = 0;
  virtual bool deflate_init() = 0;
  virtual void deflate_end() = 0;
  virtual bool inflate_init() = 0;
  virtual void inflate_end() = 0;
  // Writes what the compressor holds back.
  virtual int flush(stream_out_buffer& out) = 0;
  // The most output `byteCount` input bytes can need.
  virtual std::uint64_t getMaxRequiredByteCount(std::uint64_t byteCount) = 0;
  virtual int deflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) = 0;
  // After an inflate ran out of space: accounts for what the call did and returns the input it consumed.
  virtual std::uint64_t handleCapacityError(const stream_out_buffer& out, const stream_in_buffer& in,
                                            inflate_buffer& buffer) = 0;
  virtual int inflate(stream_in_buffer& in, int flushMode, stream_out_buffer& out) = 0;
  // The growth steps of output buffers.
  virtual std::uint64_t deflateByteCount() const = 0;
  virtual std::uint64_t inflateByteCount() const = 0;
};

// A back end of the type (Zstandard for 2, zlib for anything else) with the direction initialised, as a
// handle; 0 when the initialisation fails.
std::uint64_t deflate_init(zarn_compression_type type);
std::uint64_t inflate_init(zarn_compression_type type);
// End the direction and destroy the back end; 0 is ignored.
void deflate_end(std::uint64_t handle);
void inflate_end(std::uint64_t handle);
int deflate(std::uint64_t handle, stream_in_buffer& in, int flushMode, stream_out_buffer& out);
int inflate(std::uint64_t handle, stream_in_buffer& in, int flushMode, stream_out_buffer& out);
std::uint64_t deflateByteCount(std::uint64_t handle);
std::uint64_t inflateByteCount(std::uint64_t handle);

using accept_function = std::function<bool(const char* bytes, std::uint64_t byteCount)>;
// Whether `data` starts a compressed stream: a Zstandard frame by its magic number, or raw deflate when
// the first 64 bytes inflate and `accept` takes the result. Sets `type` when it does.
bool is_inflatable(const char* data, std::uint64_t length, const accept_function& accept, zarn_compression_type& type);
// Does nothing; the program entry calls it once.
void test();

namespace zstd {
// At least 4 bytes starting with the Zstandard frame magic 0xFD2FB528 (little-endian).
bool is_inflatable(const char* data, std::uint64_t length);
}  // namespace zstd

namespace _zarn_stream_compression_detail {
// A new back end of the type (Zstandard for 2, zlib otherwise) with one direction initialised by `init`
// (&stream_impl::deflate_init or &stream_impl::inflate_init); null, with nothing left behind, when that
// fails.
stream_impl* createBackEnd(zarn_compression_type type, bool (stream_impl::*init)());
}  // namespace _zarn_stream_compression_detail

}  // namespace zarn::zarn_stream_compression
