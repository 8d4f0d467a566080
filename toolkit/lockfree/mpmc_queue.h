#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "toolkit/lock/spin_lock.h"
#include "toolkit/lockfree/mpmc_queue_traits.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::lockfree {

// An unbounded queue for any number of producer and consumer threads, in strict ticket order: every
// push takes the next push ticket, every pop the next pop ticket, and a pop returns exactly the element
// of the push that took the same ticket. Used as a free list of reusable records and as a hand-off of
// work between threads; it wakes nobody (its owner pairs it with a waiter of its own).
//
// Ticket t lives in lane t % L, at turn value t - t % L, in slot (t / L) % S of the lane's current
// block. Each lane has its own list of blocks, its own producer and consumer turns (ticket locks that
// order the lane's pushes and pops) and its own lock, taken only to link or unlink a block, so threads
// working in different lanes share nothing but the three counters. A thread that must wait for another
// (an earlier push or pop of its lane, or the push of the element it claimed) spins with the toolkit's
// back-off; nothing sleeps in the kernel.
//
// `push_back`, `push_back_with_move` and `try_pop` may run on any number of threads at once; `clear`
// and the destructor only while no other operation runs on the queue.
template <typename Traits>
class mpmc_queue {
 public:
  using traits = Traits;
  using value_type = typename Traits::value_type;
  using value_traits = typename Traits::value_traits;

  static constexpr std::uint64_t slots = Traits::slots;
  static constexpr std::uint64_t lanes = Traits::lanes;

  // A block of one lane: a 128-byte header, whose first word links the lane's next block, then the
  // slots.
  struct alignas(128) block {
    block* next;

    void* slotAddress(std::uint64_t slot) noexcept {
      return reinterpret_cast<std::byte*>(this) + Traits::block_header_byte_count + slot * sizeof(value_type);
    }
    value_type& element(std::uint64_t slot) noexcept {
      return *std::launder(static_cast<value_type*>(slotAddress(slot)));
    }
  };
  static_assert(sizeof(block) == Traits::block_header_byte_count);

  mpmc_queue() noexcept = default;
  mpmc_queue(const mpmc_queue&) = delete;
  mpmc_queue& operator=(const mpmc_queue&) = delete;
  ~mpmc_queue() { clear(); }

  // Appends a copy of `value` (for a counted pointer, one more reference). The copy is made before the
  // ticket is taken, so a copy that throws leaves the queue as it was.
  void push_back(const value_type& value) {
    value_type copy(value);
    push_back_with_move(std::move(copy));
  }

  // Appends `value` by moving it; the argument is left moved-from.
  void push_back_with_move(value_type&& value) noexcept {
    const std::uint64_t ticket = _pushTicket.fetch_and_add(1);
    lane_record& lane = _lanes[ticket & (lanes - 1)];
    const std::uint64_t turn = ticket & ~(lanes - 1);
    const std::uint64_t slot = (ticket / lanes) & (slots - 1);
    block* tail;
    if (slot == 0) [[unlikely]] {
      tail = openBlock(lane, turn);
    } else {
      lane.producer.turn.spin_while_not_equal(turn);
      tail = lane.producer.tail.load(std::memory_order_acquire);
    }
    value_traits::construct(tail->slotAddress(slot), std::move(value));
    lane.producer.turn.store(turn + lanes);
    _publishedCount.increment();
  }

  // When the queue holds an element that no pop has claimed, moves the oldest such element into `out`
  // (releasing what `out` held) and answers true; otherwise answers false and leaves `out` untouched.
  // A pop that has claimed a ticket waits for its element.
  bool try_pop(value_type& out) noexcept {
    std::uint64_t ticket = _popTicket.load();
    for (;;) {
      if (ticket >= _publishedCount.load()) {
        return false;
      }
      const std::uint64_t found = _popTicket.fetch_and_cas(ticket, ticket + 1);
      if (found == ticket) {
        break;
      }
      ticket = found;
    }
    lane_record& lane = _lanes[ticket & (lanes - 1)];
    const std::uint64_t turn = ticket & ~(lanes - 1);
    const std::uint64_t slot = (ticket / lanes) & (slots - 1);
    lane.consumer.turn.spin_while_not_equal(turn);
    // Other lanes may have raised the published count while this ticket's push has not published.
    lane.producer.turn.spin_while_equal(turn);
    block* head = lane.consumer.head.load(std::memory_order_acquire);
    value_traits::moveOut(head->element(slot), out);
    if (slot == slots - 1) [[unlikely]] {
      finishBlock(lane, head, turn);
    } else {
      lane.consumer.turn.store(turn + lanes);
    }
    return true;
  }

  // Releases every element still queued, in ticket order, frees every block including the spares and
  // returns the queue to its constructed state.
  void clear() noexcept {
    {
      value_type drained{};
      while (!empty() && try_pop(drained)) {
      }
    }
    for (lane_record& lane : _lanes) {
      block* tail = lane.producer.tail.load(std::memory_order_relaxed);
      if (tail != nullptr) {
        freeBlock(tail);
      }
      lane.consumer.turn.store(0);
      lane.consumer.head.store(nullptr, std::memory_order_relaxed);
      lane.producer.turn.store(0);
      lane.producer.tail.store(nullptr, std::memory_order_relaxed);
      block* spare = lane.producer.spare.load(std::memory_order_relaxed);
      if (spare != nullptr) {
        freeBlock(spare);
        lane.producer.spare.store(nullptr, std::memory_order_relaxed);
      }
    }
    _pushTicket.store(0);
    _publishedCount.store(0);
    _popTicket.store(0);
  }

  // Published elements that no pop has claimed yet; a push between its ticket and its count increment
  // is not counted.
  std::uint64_t size() const noexcept { return _publishedCount.load() - _popTicket.load(); }
  bool empty() const noexcept { return _publishedCount.load() == _popTicket.load(); }

  // The counters themselves, which some owners read directly.
  std::uint64_t pushTicket() const noexcept { return _pushTicket.load(); }
  std::uint64_t publishedCount() const noexcept { return _publishedCount.load(); }
  std::uint64_t popTicket() const noexcept { return _popTicket.load(); }

  // A lane's blocks, for inspecting the geometry (null where the lane has none).
  const block* headBlock(std::uint64_t lane) const noexcept {
    return _lanes[lane].consumer.head.load(std::memory_order_acquire);
  }
  const block* tailBlock(std::uint64_t lane) const noexcept {
    return _lanes[lane].producer.tail.load(std::memory_order_acquire);
  }
  const block* spareBlock(std::uint64_t lane) const noexcept {
    return _lanes[lane].producer.spare.load(std::memory_order_acquire);
  }

  // The bytes a mapped block occupies: the block size rounded up to whole pages.
  static std::uint64_t mappedBlockByteCount() noexcept {
    const std::uint64_t mask = system::pageMask();
    return (Traits::block_byte_count + mask) & ~mask;
  }

 private:
  // The pops' half of a lane: the turn of the lane's next pop and the block it reads.
  struct alignas(128) consumer_half {
    bex::atomic<std::uint64_t> turn;
    std::atomic<block*> head{nullptr};
  };

  // The pushes' half: the turn of the lane's next push, the block of its latest push, one empty block
  // kept for the next block boundary, and the lock that guards linking and unlinking.
  struct alignas(128) producer_half {
    bex::atomic<std::uint64_t> turn;
    std::atomic<block*> tail{nullptr};
    std::atomic<block*> spare{nullptr};
    lock::spin_lock_impl<unsigned long> lock;
  };

  struct lane_record {
    consumer_half consumer;
    producer_half producer;
  };

  static block* newBlock() {
    void* memory;
    if constexpr (Traits::mapped) {
      memory = system::memory::mmap(mappedBlockByteCount(), 0);
    } else {
      memory = memory::aligned::allocate<128>(Traits::block_byte_count);
    }
    return ::new (memory) block{nullptr};
  }

  static void freeBlock(block* pBlock) noexcept {
    if constexpr (Traits::mapped) {
      system::memory::munmap(pBlock, mappedBlockByteCount());
    } else {
      memory::aligned::deallocate(pBlock);
    }
  }

  // For the push of a block's first slot, once its turn has come: a block obtained before the wait
  // and outside the lock (the spare when there is one), then linked as the lane's tail. Out of line,
  // so that the common push stays small.
  [[gnu::noinline]] static block* openBlock(lane_record& lane, std::uint64_t turn) noexcept {
    block* fresh = takeSpare(lane.producer);
    if (fresh == nullptr) {
      fresh = newBlock();
    }
    fresh->next = nullptr;
    lane.producer.turn.spin_while_not_equal(turn);
    linkBlock(lane, fresh);
    return fresh;
  }

  // For the pop of a block's last slot: unlinks the block, lets the lane's next pop go on, then keeps
  // the block as the spare or frees it.
  [[gnu::noinline]] static void finishBlock(lane_record& lane, block* used, std::uint64_t turn) noexcept {
    unlinkBlock(lane, used);
    lane.consumer.turn.store(turn + lanes);
    keepOrFree(lane.producer, used);
  }

  // The lane's spare block, or null when there is none or another push took it first.
  static block* takeSpare(producer_half& producer) noexcept {
    block* spare = producer.spare.load(std::memory_order_acquire);
    if (spare != nullptr && producer.spare.compare_exchange_strong(spare, nullptr)) {
      return spare;
    }
    return nullptr;
  }

  // Appends `fresh` to the lane's list; it becomes the head too when the lane has no block.
  static void linkBlock(lane_record& lane, block* fresh) noexcept {
    lane.producer.lock.lock();
    block* tail = lane.producer.tail.load(std::memory_order_relaxed);
    if (tail == nullptr) {
      lane.consumer.head.store(fresh, std::memory_order_release);
    } else {
      tail->next = fresh;
    }
    lane.producer.tail.store(fresh, std::memory_order_release);
    lane.producer.lock.unlock();
  }

  // Moves the lane's head past `used`, whose last slot was just read; when the next block is not
  // linked yet, the lane is left without blocks until the push that opens it.
  static void unlinkBlock(lane_record& lane, block* used) noexcept {
    lane.producer.lock.lock();
    block* next = used->next;
    lane.consumer.head.store(next, std::memory_order_release);
    if (next == nullptr) {
      lane.producer.tail.store(nullptr, std::memory_order_release);
    }
    lane.producer.lock.unlock();
  }

  // Keeps a used-up block as the lane's spare when it has none, else frees it.
  static void keepOrFree(producer_half& producer, block* used) noexcept {
    block* expected = nullptr;
    if (producer.spare.load(std::memory_order_acquire) != nullptr ||
        !producer.spare.compare_exchange_strong(expected, used)) {
      freeBlock(used);
    }
  }

  alignas(128) bex::atomic<std::uint64_t> _pushTicket;
  alignas(128) bex::atomic<std::uint64_t> _publishedCount;
  alignas(128) bex::atomic<std::uint64_t> _popTicket;
  lane_record _lanes[lanes];
};

}  // namespace bex::lockfree
