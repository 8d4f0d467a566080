#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/util/atomic/atomic.h"

namespace bex::memory {

// The record of one slab of a slab allocator: one anonymous mapping from which the owner thread carves
// blocks one after another, and the counts that decide when the mapping can go.
//
// Shares: the allocator holds one from the moment the slab becomes current until it completes it, and
// every block not yet released holds one. The thread that drops the last share and then wins the erase of
// `_slabId` from the allocator's slab set releases the slab.
//
// The owner writes the carving fields, releasing threads the release counts, and a double-free report
// reads all of them at any moment; so every word that changes after creation is atomic. `_pAllocator`,
// `_pData`, `_allocatedByteCount`, `_slabId` and `tid` are set before the slab is published and never
// change. Releases made on the allocator's owner thread count in `_ownerDerefCount`, beside the owner's
// fields and without a locked instruction; other threads' releases count in `_derefCount`, 128 bytes on,
// apart from the owner's lines. `derefCount()` is the slab's release count: read it, never one part alone.
//
// Allocated 128-byte aligned (bex::memory::aligned) by the allocator that owns it, and freed by it.
struct alignas(128) memory_slab {
  atomic<std::uint64_t> _sharedCount;      // the allocator's share plus one per block not yet released
  atomic<std::uint64_t> _refCount;         // blocks carved since the start or the last reset; owner only
  atomic<std::uint64_t> _completeCount;    // 1 once the allocator's share was dropped (compare-and-swap)
  void* _pAllocator = nullptr;             // the owning allocator
  std::byte* _pData = nullptr;             // start of the mapping, page aligned
  atomic<std::uint64_t> _get;              // bytes carved so far: the offset of the next block
  std::uint64_t _allocatedByteCount = 0;   // size of the mapping
  std::uint64_t _slabId = 0;               // key in the allocator's slab set
  atomic<std::uint64_t> _ownerDerefCount;  // releases on the owner thread since the start or the last reset

  alignas(128) atomic<std::uint64_t> _derefCount;  // other threads' releases since the start or the last reset
  atomic<std::uint64_t> _isFreeList;               // 1 while the slab is the allocator's spare
  atomic<std::uint64_t> _lastRefCount;             // `_refCount`, `derefCount()` and `_get` at the last reset
  atomic<std::uint64_t> _lastDerefCount;
  atomic<std::uint64_t> _lastGet;
  atomic<std::uint64_t> _resetCount;    // times the slab was reused as the spare
  atomic<std::uint64_t> _reallocCount;  // in-place growths of the slab's last block
  std::uint64_t tid = 0;                // the owner's kernel thread id, sign-extended

  // Blocks released since the start or the last reset, on any thread. A snapshot while releases run.
  std::uint64_t derefCount() const noexcept { return _derefCount.load() + _ownerDerefCount.load(); }
};

}  // namespace bex::memory
