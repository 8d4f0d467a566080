#include "zarn/storage/zarn_compression_type.h"

#include <cstring>

namespace zarn {

namespace {

const zarn_string g_zlibName("zlib");
const zarn_string g_zstdName("zstd");

bool isName(const char* text, std::uint64_t length, const zarn_string& name) {
  return length == name.length() && std::memcmp(text, name.data(), length) == 0;
}

}  // namespace

const zarn_string& getCompressionType(zarn_compression_type type) {
  return type == compression_zstd ? g_zstdName : g_zlibName;
}

zarn_compression_type getCompressionType(const char* text, std::uint64_t length) {
  if (text == nullptr) return compression_none;
  if (isName(text, length, g_zlibName)) return compression_zlib;
  if (isName(text, length, g_zstdName)) return compression_zstd;
  return compression_none;
}

}  // namespace zarn
