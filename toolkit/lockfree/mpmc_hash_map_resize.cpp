#include "toolkit/lockfree/mpmc_hash_map_resize.h"

#include <bit>

#include "toolkit/util/system/abort.h"

namespace bex::lockfree::_mpmc_hash_map_detail {

std::uint64_t roundUpToPowerOfTwo(std::uint64_t n) noexcept {
  if (n <= 1) {
    return 1;
  }
  if (n > (std::uint64_t{1} << 63)) {
    outOfMemory();
  }
  return std::bit_ceil(n);
}

std::uint64_t contractionTarget(std::uint64_t size, unsigned slots, std::uint64_t constantsBucketCount,
                                std::uint64_t initialBucketCount, std::uint64_t currentCount) noexcept {
  const std::uint64_t perBucket = size / slots;
  std::uint64_t target = perBucket == 0 ? constantsBucketCount : roundUpToPowerOfTwo(perBucket);
  if (target < initialBucketCount) {
    target = initialBucketCount;
  }
  return target >= currentCount || target < size ? 0 : target;
}

void noNodeInParallelResize() noexcept {
  system::abort("mpmc_hash_map parallel resize found no free chain node in the new table");
}

}  // namespace bex::lockfree::_mpmc_hash_map_detail
