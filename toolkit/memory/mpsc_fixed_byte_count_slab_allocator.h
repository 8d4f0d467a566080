#pragma once

#include <cstdint>
#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/mpsc_slab_allocator_core.h"
#include "toolkit/memory/mpsc_slab_allocator_traits.h"
#include "toolkit/util/system/system.h"

namespace bex::memory {

// The slab allocator for one block size: every block is 128 bytes, 128-byte aligned, with a 16-byte
// header (this allocator, its slab) in front of the caller's 112 bytes. Otherwise as `mpsc_slab_allocator`:
// one owner thread allocates, any thread releases, slabs of `Traits::slab_byte_count` bytes go back to the
// system (or become the spare) when their last block returns after the owner moved on. `Traits` is
// described in mpsc_slab_allocator_traits.h. The static `deallocate` (any thread), `_internalTerminate`,
// the counters' accessors and the record's fields come from the engine (mpsc_slab_allocator_core.h).
template <mpsc_fixed_byte_count_slab_allocator_traits Traits>
class mpsc_fixed_byte_count_slab_allocator : public _mpsc_slab_allocator_detail::fixed_slab_allocator_core<Traits> {
  using core = _mpsc_slab_allocator_detail::fixed_slab_allocator_core<Traits>;

 public:
  using typename core::block_header;
  using typename core::unique;

  static constexpr std::uint64_t block_byte_count = 128;

  // As `mpsc_slab_allocator::create`.
  static mpsc_fixed_byte_count_slab_allocator* create(void* pRegistry = nullptr,
                                                      std::int32_t tid = bex::system::threadId()) {
    return new (bex::memory::aligned::allocate(sizeof(mpsc_fixed_byte_count_slab_allocator)))
        mpsc_fixed_byte_count_slab_allocator(pRegistry, tid);
  }

  // As `mpsc_slab_allocator::destroy`.
  static void destroy(mpsc_fixed_byte_count_slab_allocator* allocator) noexcept {
    if (allocator != nullptr) {
      allocator->~mpsc_fixed_byte_count_slab_allocator();
      bex::memory::aligned::deallocate(allocator);
    }
  }

  // Owner thread only: the caller's address of a 128-byte block (112 usable bytes). Never null.
  void* allocate() {
    typename core::allocate_transaction tx(this, 0);
    this->_startAllocateTransaction(tx);
    this->_endAllocateTransaction(tx);
    return tx._pBlock;
  }

 private:
  mpsc_fixed_byte_count_slab_allocator(void* pRegistry, std::int32_t tid) : core(pRegistry, tid) {}
  ~mpsc_fixed_byte_count_slab_allocator() = default;
};

}  // namespace bex::memory
