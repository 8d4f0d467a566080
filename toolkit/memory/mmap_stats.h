#pragma once

#include <atomic>
#include <cstdint>

namespace bex {

namespace _mmap_detail {

// The process-wide mapping counters, zero at start and never decreased; the accounted mapping functions
// and `mmap_stats` change them by atomic additions only. A report's active map count is mapped minus
// unmapped, read when the report is made.
extern std::atomic<std::uint64_t> g_mappedCount;
extern std::atomic<std::uint64_t> g_unmappedCount;
extern std::atomic<std::uint64_t> g_mappedByteCount;    // plus the new sizes of resized mappings
extern std::atomic<std::uint64_t> g_unmappedByteCount;  // plus the old sizes of resized mappings

}  // namespace _mmap_detail

// Accounts for mappings made, released or resized by means other than the accounted mapping functions of
// toolkit/memory/mmap.h, which use it themselves. Any thread may call it; each call costs at most two
// atomic additions.
class mmap_stats {
 public:
  static void mmap(std::uint64_t byteCount) noexcept {
    _mmap_detail::g_mappedCount.fetch_add(1, std::memory_order_relaxed);
    _mmap_detail::g_mappedByteCount.fetch_add(byteCount, std::memory_order_relaxed);
  }

  static void munmap(std::uint64_t byteCount) noexcept {
    _mmap_detail::g_unmappedCount.fetch_add(1, std::memory_order_relaxed);
    _mmap_detail::g_unmappedByteCount.fetch_add(byteCount, std::memory_order_relaxed);
  }

  // A resize changes the byte counters only.
  static void mremap(std::uint64_t oldByteCount, std::uint64_t newByteCount) noexcept {
    _mmap_detail::g_unmappedByteCount.fetch_add(oldByteCount, std::memory_order_relaxed);
    _mmap_detail::g_mappedByteCount.fetch_add(newByteCount, std::memory_order_relaxed);
  }
};

}  // namespace bex
