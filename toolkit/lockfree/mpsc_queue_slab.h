#pragma once

#include <atomic>
#include <cstdint>

namespace bex::lockfree {

template <typename Traits>
class mpsc_queue;

// The 64-byte header of one block (slab) of an `mpsc_queue`; the traits' slots follow it directly.
//
// Producers write the header of a block before they link it; afterwards only `_next` changes while
// other threads may read it (the producer that links the following block stores it, the consumer
// follows it), so it is read and written atomically. `_next` is the block's first word: the spare-slab
// stack links its blocks through it. `_releasedCount` is 0 until the consumer has released every slot,
// then the slot count; the consumer's progress inside a block is the queue's consumed count.
template <typename Traits>
struct alignas(64) mpsc_queue_slab {
  using slot_type = typename Traits::slot_type;

  mpsc_queue_slab* _next;
  mpsc_queue_slab* _prev;  // the tail when this block was linked; null for the first block
  std::uint64_t _releasedCount;
  std::uint64_t _index;  // position of the first slot / slots per block
  mpsc_queue<Traits>* _queue;

  mpsc_queue_slab* next() const noexcept {
    return std::atomic_ref<mpsc_queue_slab*>(const_cast<mpsc_queue_slab*&>(_next)).load(std::memory_order_acquire);
  }
  void setNext(mpsc_queue_slab* slab) noexcept {
    std::atomic_ref<mpsc_queue_slab*>(_next).store(slab, std::memory_order_release);
  }

  slot_type& slot(std::uint64_t i) noexcept { return reinterpret_cast<slot_type*>(this + 1)[i]; }
};

}  // namespace bex::lockfree
