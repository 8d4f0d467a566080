#pragma once

#include <cstdint>
#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mpsc_slab_allocator_core.h"
#include "toolkit/memory/mpsc_slab_allocator_traits.h"
#include "toolkit/util/system/system.h"

namespace bex::memory {

// A slab allocator of variable-size blocks: exactly one owner thread allocates, any thread releases.
//
// Blocks are carved one after another from large anonymous mappings ("slabs"); a block of n bytes takes
// n + 128 rounded up to 128 bytes, starts 128-byte aligned, and begins with a header of
// `Traits::header_byte_count` bytes (its size, this allocator, its slab) in front of the caller's area. A
// block whose page-rounded size exceeds `Traits::large_block_byte_count` gets a mapping of its own. A slab
// goes back to the system, or becomes the allocator's one spare (`Traits::keep_free_slab`), when its last
// block comes back after the owner stopped carving from it. `Traits` is described in
// mpsc_slab_allocator_traits.h.
//
// Create it with `create` on the owner thread (releases on the creating thread take the cheap owner
// path) and free it with `destroy` once every block has come back, or at the end of the process; the
// counters may be read at any time: `_allocateCount`, `_allocateByteCount`, `_mmapByteCount` and
// `_munmapByteCount` with `load()`, the released blocks and bytes with `deallocateCount()` and
// `deallocateByteCount()`. The allocation transactions split `allocate` in two for owners that use the
// block before the slab it replaced is let go.
//
// From the engine (mpsc_slab_allocator_core.h) it has: the static `deallocate` (any thread),
// `_startAllocateTransaction` / `_endAllocateTransaction`, `_deallocateSlab`, `_internalTerminate`,
// `_dumpSlab`, `blockByteCount`, the counters' accessors and the record's fields.
template <mpsc_slab_allocator_traits Traits>
class mpsc_slab_allocator : public _mpsc_slab_allocator_detail::variable_slab_allocator_core<Traits> {
  using core = _mpsc_slab_allocator_detail::variable_slab_allocator_core<Traits>;

 public:
  using typename core::allocate_transaction;
  using typename core::block_header;
  using typename core::unique;

  // A new allocator for the owner thread `tid`, created by the per-thread registry `pRegistry` (null for
  // owners of another kind); 128-byte aligned. The calling thread becomes the owner whose releases take
  // the owner path, so call it on the thread that will allocate.
  static mpsc_slab_allocator* create(void* pRegistry = nullptr, std::int32_t tid = bex::system::threadId()) {
    return new (bex::memory::aligned::allocate(sizeof(mpsc_slab_allocator))) mpsc_slab_allocator(pRegistry, tid);
  }

  // Releases the allocator's slabs (`_internalTerminate`, if not done yet), its slab set and the record.
  // Null does nothing.
  static void destroy(mpsc_slab_allocator* allocator) noexcept {
    if (allocator != nullptr) {
      allocator->~mpsc_slab_allocator();
      bex::memory::aligned::deallocate(allocator);
    }
  }

  // Owner thread only: the caller's address of a block of at least `byteCount` bytes. Never null; an
  // exhausted system ends the process.
  void* allocate(std::uint64_t byteCount) {
    allocate_transaction tx(this, byteCount);
    this->_startAllocateTransaction(tx);
    this->_endAllocateTransaction(tx);
    return tx._pBlock;
  }

 private:
  mpsc_slab_allocator(void* pRegistry, std::int32_t tid) : core(pRegistry, tid) {}
  ~mpsc_slab_allocator() = default;
};

}  // namespace bex::memory
