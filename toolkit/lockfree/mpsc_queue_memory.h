#pragma once

#include <cstdint>

// Where the blocks of the multi-producer queues come from.
//
// A block of up to 64 KiB is heap memory aligned to 128 bytes (the raw allocation's address kept in the
// word just before it); a larger one is an anonymous private mapping, which keeps big blocks out of the
// heap and gives them back to the system at once when they are freed. Either way the block is the
// needed size rounded up to whole pages and arrives zero-filled. Any thread may call these; exhausted
// memory ends the process ("allocate failed: out of memory" or "mmap failed: out of memory").
namespace bex::lockfree::mpsc_queue_memory {

// Needed sizes above this are mapped.
inline constexpr std::uint64_t kLargestHeapByteCount = 65536;

constexpr bool isMapped(std::uint64_t neededByteCount) noexcept { return neededByteCount > kLargestHeapByteCount; }

// `neededByteCount` rounded up to whole pages of this host.
std::uint64_t roundedByteCount(std::uint64_t neededByteCount) noexcept;

// A zero-filled block of at least `neededByteCount` bytes, 128-byte aligned; never null.
void* allocate(std::uint64_t neededByteCount);

// Gives back a block of `allocate` with the same `neededByteCount`.
void deallocate(void* block, std::uint64_t neededByteCount) noexcept;

}  // namespace bex::lockfree::mpsc_queue_memory
