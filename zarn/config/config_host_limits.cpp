#include "zarn/config/config_host_limits.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/util/convert.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/memory_info.h"
#include "toolkit/util/unit_parsers.h"

namespace zarn::zarn_config {

namespace {

constexpr std::uint64_t kMinimumQueueRecoveryThreads = 2;
constexpr std::uint64_t kOneKiB = 1024;

}  // namespace

zarn_string physicalCoreCountText() {
  return bex::string_convert::toString<unsigned long>(bex::system::cpu::physicalCoreCount());
}

zarn_string queueRecoveryThreadCountText() {
  const std::uint64_t processors = bex::system::cpu::virtualCoreCount();
  // With three processors or fewer, one fewer would lie below the minimum, which the maximum would undo.
  const std::uint64_t threads = processors > 1 ? processors - 1 : 0;
  return bex::string_convert::toString<unsigned long>(std::max(threads, kMinimumQueueRecoveryThreads));
}

zarn_string queueRecoveryMemoryDefaultText() {
  char text[bex::_ostr_stream_detail::max_double_text];
  const double quarter = static_cast<double>(bex::system::memory::memoryAvailableAtInit()) * 0.25;
  const char* end = bex::_ostr_stream_detail::writeDouble(text, quarter);
  return zarn_string(text, static_cast<std::size_t>(end - text));
}

zarn_string availableMemoryText() {
  const std::uint64_t available = bex::system::memory::memoryAvailableAtInit();
  // Below one KiB the friendly size ends in "B", which the byte reader does not take: plain digits read back.
  if (available < kOneKiB) return bex::string_convert::toString<unsigned long>(available);
  return bex::string_utils::sizeAsString(available);
}

}  // namespace zarn::zarn_config
