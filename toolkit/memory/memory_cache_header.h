#pragma once

#include <cstdint>

namespace bex::memory {

struct overflow_slab;

// The 64-byte record in front of every block that a memory cache or its overflow allocator hands out.
// The caller's area starts right after it (`dataOf`), and every return path finds the header again 64
// bytes before the area (`headerOf`), whichever thread gives the block back.
//
// `next` must stay the first member: the caches' lock-free stacks link blocks through the first word.
struct header_type {
  // Link in a cache's stacks and lists; null while the block is handed out.
  header_type* next;
  // The `mpsc_memory_cache` that created the block; a return always goes to it. Untyped because one
  // header type serves every cache type; the cache casts it back.
  void* cache;
  // Usable bytes after the header (the block's total minus 64).
  std::uint64_t size;
  // 0 for a heap block or a dedicated mapping of the cache; for an overflow block, its size in overflow
  // memory (never 0), which marks it as an overflow block.
  std::uint64_t overflowSize;
  // The overflow slab holding the block; null for heap blocks and dedicated overflow mappings.
  overflow_slab* slab;
  std::uint64_t _reserved[3];

  static constexpr std::uint64_t kByteCount = 64;

  // The block's total size, header included.
  std::uint64_t totalByteCount() const noexcept { return size + kByteCount; }
  bool isOverflow() const noexcept { return overflowSize != 0; }

  static void* dataOf(header_type* header) noexcept { return reinterpret_cast<char*>(header) + kByteCount; }
  static header_type* headerOf(void* data) noexcept {
    return reinterpret_cast<header_type*>(static_cast<char*>(data) - kByteCount);
  }
};

static_assert(sizeof(header_type) == header_type::kByteCount, "the header is one cache line");

}  // namespace bex::memory
