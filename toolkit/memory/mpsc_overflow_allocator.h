#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/lockfree/mpmc_hash_map_constants.h"
#include "toolkit/memory/mmap_impl.h"
#include "toolkit/memory/mpsc_memory_cache_traits.h"
#include "toolkit/memory/mpsc_overflow_allocator_slab.h"

namespace bex::memory {

namespace _overflow_detail {
// Makes the slab map of each cache type a map type of its own, with its own thread tracker.
template <typename Unique>
struct slab_map_unique {};
}  // namespace _overflow_detail

// The second source of blocks of a memory cache: blocks carved in sequence out of large anonymous
// mappings (slabs) instead of the heap, for the byte-out cache once its heap share passes the byte
// limit, or for every block of a thread or private cache that asks for it. A slab is unmapped when its
// last block comes back, on whichever thread returns it; a block too large for a slab gets a mapping of
// its own.
//
// One owner thread allocates, resets and sets; any thread returns blocks (`release`). Every new slab
// and dedicated mapping is charged to a counter the caller names (the cache's byte count), and taken
// off it again when it is unmapped.
//
// `Header` is the cache's block header (header_type); of the traits only `minimum` is used, as the
// retirement threshold: a slab with less than that left after a carve is retired at once.
template <typename Header, memory_cache_traits Traits>
class mpsc_overflow_allocator {
 public:
  using slab_map =
      lockfree::mpmc_hash_map<std::uint64_t, std::uint64_t, _overflow_detail::slab_map_unique<typename Traits::unique>,
                              lockfree::mpmc_hash_map_constants<16, 2>>;

  static constexpr std::uint64_t kBlockGranularity = 128;
  // Blocks whose page-rounded size is above this get a mapping of their own.
  static constexpr std::uint64_t kDedicatedMappingThreshold = 1048576;
  // Adaptive slab sizes: slabs needed less than kBusySeconds or more than kIdleSeconds apart are large.
  static constexpr std::uint64_t kLargeSlabByteCount = 4194304;
  static constexpr std::uint64_t kSmallSlabByteCount = 2097152;
  static constexpr double kBusySeconds = 0.25;
  static constexpr double kIdleSeconds = 1.0;

  mpsc_overflow_allocator();
  // Unmaps and frees every slab not yet released, whatever blocks are still out in it; then the map
  // and the mapping functions go.
  ~mpsc_overflow_allocator();

  mpsc_overflow_allocator(const mpsc_overflow_allocator&) = delete;
  mpsc_overflow_allocator& operator=(const mpsc_overflow_allocator&) = delete;

  // Owner thread. A block of `size` bytes (header included) rounded up to 128: its header with
  // `overflowSize` and `slab` filled in; the caller completes the rest. New slabs and dedicated
  // mappings are added to byteCounter.
  Header* allocate(std::uint64_t size, std::atomic<std::uint64_t>& byteCounter);

  // Any thread. Takes an overflow block back: a dedicated mapping is unmapped at once, a slab block
  // drops the slab's reference, and the slab is released when that was its last one. What is unmapped
  // is taken off byteCounter.
  void release(Header* block, std::atomic<std::uint64_t>& byteCounter);

  // Owner thread. Releases the current slab when every block carved from it has come back (retired
  // slabs are released by their last returner anyway) and takes its length off byteCounter; the next
  // allocation starts a new slab.
  void reset(std::atomic<std::uint64_t>& byteCounter);

  // Owner thread, before blocks are handed out: slabs are mapped and unmapped through a copy of
  // `impl` from now on.
  void setMmapImpl(const mmap_impl& impl);
  // Back to the toolkit's mapping functions; the installed ones are kept but no longer called.
  void unsetMmapImpl() noexcept { _useMmapImpl.store(0, std::memory_order_release); }

  // Fixed slab size for new slabs; 0 restores adaptive sizing. A fixed size must hold the largest
  // block carved from a slab: a non-zero value below 1,048,576 is raised to it.
  void setSlabByteCount(std::uint64_t byteCount) noexcept;
  std::uint64_t slabByteCount() const noexcept { return _slabByteCount; }

  overflow_slab* currentSlab() const noexcept { return _currentSlab; }
  std::uint64_t slabCount() const noexcept { return _slabCount.load(std::memory_order_relaxed); }
  std::uint64_t getBlockCount() const noexcept { return _getBlockCount.load(std::memory_order_relaxed); }
  std::uint64_t getByteCount() const noexcept { return _getByteCount.load(std::memory_order_relaxed); }
  std::uint64_t mappedByteCount() const noexcept { return _mappedByteCount.load(std::memory_order_relaxed); }
  std::uint64_t putBlockCount() const noexcept { return _putBlockCount.load(std::memory_order_relaxed); }
  std::uint64_t putByteCount() const noexcept { return _putByteCount.load(std::memory_order_relaxed); }
  std::uint64_t unmappedByteCount() const noexcept { return _unmappedByteCount.load(std::memory_order_relaxed); }
  // Overflow bytes handed out and not yet returned.
  std::uint64_t activeByteCount() const noexcept { return getByteCount() - putByteCount(); }
  // Overflow bytes mapped and not yet unmapped.
  std::uint64_t liveMappedByteCount() const noexcept { return mappedByteCount() - unmappedByteCount(); }
  // Slabs not yet released.
  std::uint64_t liveSlabCount() const noexcept { return _slabMap.size(); }
  bool usesMmapImpl() const noexcept { return _useMmapImpl.load(std::memory_order_acquire) != 0; }
  const mmap_impl& installedMmapImpl() const noexcept { return _mmapImpl; }

 private:
  void* _map(std::uint64_t byteCount);
  void _unmap(void* address, std::uint64_t byteCount);
  std::uint64_t _nextSlabLength() noexcept;
  overflow_slab* _newSlab(std::atomic<std::uint64_t>& byteCounter);
  Header* _carve(overflow_slab* slab, std::uint64_t blockSize) noexcept;
  void _retire(overflow_slab* slab, std::atomic<std::uint64_t>& byteCounter);
  void _releaseSlab(overflow_slab* slab, std::atomic<std::uint64_t>& byteCounter);
  void _destroySlab(overflow_slab* slab);

  // Owner thread's fields.
  overflow_slab* _currentSlab = nullptr;
  std::atomic<std::uint64_t> _slabCount{0};
  std::atomic<std::uint64_t> _getBlockCount{0};
  std::atomic<std::uint64_t> _getByteCount{0};
  std::atomic<std::uint64_t> _mappedByteCount{0};
  std::atomic<std::uint64_t> _useMmapImpl{0};
  std::uint64_t _slabByteCount = 0;
  std::uint64_t _lastSlabTime;
  mmap_impl _mmapImpl;
  slab_map _slabMap;
  // Written by returning threads, apart from the owner's lines.
  alignas(128) std::atomic<std::uint64_t> _putBlockCount{0};
  std::atomic<std::uint64_t> _putByteCount{0};
  std::atomic<std::uint64_t> _unmappedByteCount{0};
};

}  // namespace bex::memory

#include "toolkit/memory/mpsc_overflow_allocator_impl.h"
