#pragma once

#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/intrusive_pointer.h"

namespace bex {

// The geometry of `spsc_mem_cache` and how its chunks are mapped.
//
// A chunk is an anonymous mapping: a 4096-byte header page whose first word holds the mapping's size,
// then the usable bytes. A chunk of d usable bytes is mapped as d + 8192 bytes rounded down to a whole
// page, which leaves at least d bytes after the header.
struct spsc_mem_cache_traits {
  static constexpr std::uint64_t kFirstChunkByteCount = 262144;
  static constexpr std::uint64_t kHeaderByteCount = 4096;
  static constexpr std::uint64_t kGranularity = 8;
  // A chunk serves a request only if at least this many bytes stay free after it.
  static constexpr std::uint64_t kSlackByteCount = 16;
  // Larger requests could not be mapped on any host; they end the process like a refused mapping.
  static constexpr std::uint64_t kMaxRequestByteCount = std::uint64_t(1) << 62;

  // One chunk of the arena, shared through `bex::intrusive_pointer`; its last reference unmaps it.
  struct mem_chunk {
    mem_chunk() noexcept = default;
    mem_chunk(const mem_chunk&) = delete;
    mem_chunk& operator=(const mem_chunk&) = delete;
    ~mem_chunk() { unmap(*this); }

    atomic<std::uint64_t> _refs;
    char* _pData = nullptr;  // first usable byte; null without a mapping
    std::uint64_t _byteCount = 0;
    std::uint64_t _usedByteCount = 0;
  };

  static constexpr std::uint64_t mappingByteCount(std::uint64_t usableByteCount) noexcept {
    return (usableByteCount + 2 * kHeaderByteCount) & ~(kHeaderByteCount - 1);
  }

  // Maps `usableByteCount` bytes for a chunk without a mapping; a refused mapping ends the process.
  static void map(mem_chunk& chunk, std::uint64_t usableByteCount);
  // Unmaps the chunk's mapping, if it has one, reading its size from the header.
  static void unmap(mem_chunk& chunk) noexcept;
};

// An append-only arena for one producing thread. The producer `reserve`s byte ranges and fills them; the
// ranges stay valid until the whole arena is reset. The thread that consumes what was written requests
// the reset (`requestReset`, any thread) once it is done with every range handed out before, and the
// producer carries it out at its next `reserve`, which then hands out the first chunk's bytes again.
//
// `reserve`, the reset and destruction run on the producing thread only and take no lock; the byte and
// reservation counts may be read from any thread. A reset gives every chunk but the first back to the
// system, so an arena that once needed much memory shrinks back to 256 KiB.
class spsc_mem_cache {
 public:
  using traits_type = spsc_mem_cache_traits;
  using mem_chunk = spsc_mem_cache_traits::mem_chunk;

  struct reservation {
    char* pData;              // 8-byte aligned
    std::uint64_t byteCount;  // as requested
  };

  // Maps the first chunk; a refused mapping ends the process.
  spsc_mem_cache();
  spsc_mem_cache(const spsc_mem_cache&) = delete;
  spsc_mem_cache& operator=(const spsc_mem_cache&) = delete;
  ~spsc_mem_cache() = default;

  // `byteCount` writable bytes. Requests are rounded up to a multiple of 8; one that does not fit the
  // current chunk opens a new chunk of 256 KiB doubled until it fits. Never null. Producer only.
  reservation reserve(std::uint64_t byteCount) {
    const std::uint64_t rounded = _rounded(byteCount);
    for (;;) {
      const std::uint64_t requested = _resetRequestCount.load();
      if (requested != _resetCount) [[unlikely]] {
        _reset(requested);
      }
      mem_chunk& chunk = *_pCurrent;
      if (chunk._byteCount >= chunk._usedByteCount + rounded + traits_type::kSlackByteCount) [[likely]] {
        char* const data = chunk._pData + chunk._usedByteCount;
        chunk._usedByteCount += rounded;
        // Only the producer writes the count: a plain store keeps readers untorn without a locked add.
        _reserveCount.setValue(_reserveCount.getValue() + 1);
        return {data, byteCount};
      }
      _addChunk(rounded);
    }
  }

  // Asks the producer to reset at its next `reserve`. The caller must be done with every range handed
  // out before this call. Requests made before that `reserve` count as one. Any thread.
  void requestReset() noexcept { _resetRequestCount.increment(); }

  // Usable bytes of every chunk in use, the first included.
  std::uint64_t totalByteCount() const noexcept { return _totalByteCount.getValue(); }
  // Successful reservations since the last reset.
  std::uint64_t reserveCount() const noexcept { return _reserveCount.getValue(); }
  // Chunks added since the last reset (the first chunk is not counted). Producer only.
  std::uint64_t addedChunkCount() const noexcept { return _chunks.size(); }
  // The chunk reservations come from. Producer only.
  const mem_chunk& currentChunk() const noexcept { return *_pCurrent; }
  const mem_chunk& firstChunk() const noexcept { return _firstChunk; }

 private:
  static std::uint64_t _rounded(std::uint64_t byteCount);
  void _reset(std::uint64_t requestCount) noexcept;
  void _addChunk(std::uint64_t roundedByteCount);

  worklist<intrusive_pointer<mem_chunk>> _chunks;
  mem_chunk _firstChunk;
  mem_chunk* _pCurrent = &_firstChunk;
  atomic<std::uint64_t> _totalByteCount;
  atomic<std::uint64_t> _reserveCount;
  atomic<std::uint64_t> _resetRequestCount;
  std::uint64_t _resetCount = 0;
};

}  // namespace bex
