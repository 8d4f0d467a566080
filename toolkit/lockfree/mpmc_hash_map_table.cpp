#include "toolkit/lockfree/mpmc_hash_map_table.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::lockfree {

namespace {

// A large table is read at random and every one of its pages is written while it is built and filled:
// huge pages spare the TLB, and mapping every page at once spares a fault per page (two when a page is
// read before it is written). Both are hints; a kernel that refuses them maps pages as they are touched.
void prepareMapping(void* memory, std::uint64_t byteCount) noexcept {
  ::madvise(memory, byteCount, MADV_HUGEPAGE);
  ::madvise(memory, byteCount, MADV_POPULATE_WRITE);
}

}  // namespace

void* mpmc_hash_map_allocator::allocate(std::uint64_t& byteCount) {
  if (byteCount >= kMappingThreshold) {
    const std::uint64_t pageMask = system::pageMask();
    if (byteCount > std::numeric_limits<std::uint64_t>::max() - pageMask) {
      _mpmc_hash_map_detail::outOfMemory();
    }
    byteCount = (byteCount + pageMask) & ~pageMask;
    void* memory = system::memory::mmap(byteCount, 0);
    prepareMapping(memory, byteCount);
    return memory;
  }
  void* memory = memory::aligned::allocate<128>(byteCount);
  std::memset(memory, 0, byteCount);
  return memory;
}

void mpmc_hash_map_allocator::deallocate(void* memory, std::uint64_t byteCount) noexcept {
  if (byteCount >= kMappingThreshold) {
    system::memory::munmap(memory, byteCount);
  } else {
    memory::aligned::deallocate(memory);
  }
}

namespace _mpmc_hash_map_detail {

std::uint64_t segmentCountFor(std::uint64_t bucketCount, std::uint64_t maxSegmentCount) noexcept {
  if (bucketCount <= 8) {
    return bucketCount;
  }
  if (bucketCount <= 2047) {
    return bucketCount / (bucketCount / 8);
  }
  if (bucketCount < 4194304) {
    return bucketCount / 128;
  }
  const std::uint64_t count = bucketCount / 32;
  return maxSegmentCount != 0 && count > maxSegmentCount ? maxSegmentCount : count;
}

std::uint64_t tableByteCount(std::uint64_t bucketCount, std::uint64_t segmentCount, std::uint64_t bucketByteCount,
                             std::uint64_t blockByteCount) noexcept {
  std::uint64_t buckets = 0;
  std::uint64_t blocks = 0;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(bucketCount, bucketByteCount, &buckets) ||
      __builtin_mul_overflow(segmentCount + 1, blockByteCount, &blocks) ||
      __builtin_add_overflow(buckets, blocks, &total)) {
    outOfMemory();
  }
  return total;
}

void outOfMemory() noexcept { system::abort("allocate failed: out of memory"); }

}  // namespace _mpmc_hash_map_detail

}  // namespace bex::lockfree
