#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The compression of a connection's byte stream.
enum zarn_compression_type : std::uint64_t {
  compression_none = 0,
  compression_zlib = 1,  // raw deflate, "zlib"
  compression_zstd = 2,  // Zstandard frames, "zstd"
};

// "zstd" for Zstandard, "zlib" for every other value.
const zarn_string& getCompressionType(zarn_compression_type type);
// zlib for exactly "zlib", Zstandard for exactly "zstd", otherwise none (also for a null text).
zarn_compression_type getCompressionType(const char* text, std::uint64_t length);

}  // namespace zarn
