#pragma once

#include <atomic>
#include <cstdint>

namespace bex::memory {

// One slab of an overflow allocator: a mapping from which blocks are carved in sequence. The record is
// a 128-byte aligned block (bex::memory::aligned), freed by whoever erases its key from the allocator's
// slab map. Only the owning allocator's thread carves (writes `used`, `length`, `base`); returning
// threads touch only the atomic counts.
struct alignas(128) overflow_slab {
  // 1 for the allocator while the slab is current, plus 1 per block handed out and not yet returned.
  std::atomic<std::uint64_t> refCount{0};
  // Blocks carved from the slab.
  std::atomic<std::uint64_t> blockCount{0};
  // 0, or 1 once the allocator stopped carving from it (set by compare-and-swap, so it drops its
  // reference once).
  std::atomic<std::uint64_t> retired{0};
  // The allocator that carved it; identity only.
  const void* allocator = nullptr;
  // The mapping; null before mapping and after release.
  void* base = nullptr;
  std::uint64_t used = 0;
  std::uint64_t length = 0;
  // The slab's key in its allocator's slab map.
  std::uint64_t key = 0;
  // Clock reading at creation.
  std::uint64_t createTime = 0;
  // Blocks returned; on a line of its own since returning threads write it. It grows before `refCount`
  // drops, so blockCount == freedBlockCount means no block is outstanding.
  alignas(64) std::atomic<std::uint64_t> freedBlockCount{0};
};

}  // namespace bex::memory
