#include "zarn/config/zarn_config_strftime.h"

#include <time.h>

#include <vector>

namespace zarn::zarn_config {

namespace {

constexpr std::size_t kFirstBufferSize = 4096;
// No conversion writes more than this many bytes per pattern byte, so a buffer that large that still
// gets nothing means the expansion is empty.
constexpr std::size_t kBytesPerPatternByte = 256;

}  // namespace

zarn_string strftime(const zarn_string& pattern) {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  const std::size_t largest = kFirstBufferSize + pattern.size() * kBytesPerPatternByte;
  for (std::size_t size = kFirstBufferSize;; size *= 2) {
    std::vector<char> buffer(size);
    const std::size_t written = ::strftime(buffer.data(), size, pattern.c_str(), &local);
    if (written != 0) return zarn_string(buffer.data(), written);
    if (size >= largest) return zarn_string();
  }
}

}  // namespace zarn::zarn_config
