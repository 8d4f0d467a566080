#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "toolkit/lock/lock_guard.h"
#include "toolkit/lock/spin_lock.h"
#include "toolkit/lockfree/mpsc_queue_traits.h"
#include "toolkit/lockfree/spsc_stack.h"
#include "toolkit/util/atomic/atomic.h"

namespace bex::lockfree {

// The toolkit's multi-producer, single-consumer FIFO queue: the usual hand-off from many threads to the
// one thread that processes a component's work.
//
// Elements are held by value in a chain of blocks of `slot_count` slots and numbered by 64-bit
// positions from 0; a position is also the number of pushes that started before it. A push never
// fails: it draws the next position with one fetch-and-add, stores its element in that position's slot
// and publishes the slot through its sequence word. Producers never wait for each other's elements:
// only the push whose position opens a block takes `_lock`, to link the block (the consumer's spare
// when one is kept, otherwise a new one), and the pushes into a block wait until it is linked.
//
// The consumer takes elements in strict position order. `_pushedCount` is its count of the published
// prefix: every position below it holds a published element. The consumer advances it over the
// published slots whenever it looks (a transaction, an iterator, `empty`, `clear`), so it may lag the
// producers until then. The queue wakes nobody: its owner signals its own event after pushing, and the
// consumer then finds every element pushed before that signal.
//
// A producer only touches its own block and newer ones, and only until it has published: its
// unpublished slot holds the consumer back, so neither block can be freed under it.
//
// Threads:
// - Producers: any number of threads at once. A producer must publish every position it draws: the
//   consumer stops before it until it does.
// - Consumer: one thread at a time opens `processing_transaction`s (one at a time), walks with an
//   `iterator` and calls `_eraseUpto`, `clear` or `empty`. `clear` may run while producers push.
// - `_clearSlabList` and the destructor run only when no other thread uses the queue.
template <typename Traits>
class mpsc_queue {
 public:
  using traits_type = Traits;
  using value_type = typename Traits::value_type;
  using value_traits = typename Traits::value_traits;
  using slab = typename Traits::slab;
  using slot_type = typename Traits::slot_type;

  static constexpr std::uint64_t slot_count = Traits::slot_count;

  // Where `_push_back_1` reserved a slot.
  struct push_back_helper {
    std::uint64_t _position;
    slab* _slab;
  };

  class iterator;
  class processing_transaction;

  // Allocates nothing: the first push creates the first block.
  mpsc_queue() noexcept = default;
  mpsc_queue(const mpsc_queue&) = delete;
  mpsc_queue& operator=(const mpsc_queue&) = delete;

  // Releases every element still held, in position order, then frees every block and the spare.
  ~mpsc_queue() {
    _clearSlabList();
    _freeSpareSlabs();
  }

  // Producer: reserves the next position and finds its block, linking a new block when the position
  // opens one. The caller then constructs the element at `storage(helper)` and calls `publish(helper)`.
  void _push_back_1(push_back_helper& helper) {
    const std::uint64_t position = _nextPosition.fetch_and_add(1);
    const std::uint64_t index = position / slot_count;
    helper._position = position;
    if ((position & kSlotMask) != 0) [[likely]] {
      _linkedSlabCount.spin_while_less_than_or_equal(index);
      // `_tail` is this block or, when further blocks were linked meanwhile, a newer one.
      slab* block = _tail.load(std::memory_order_acquire);
      while (block->_index > index) {
        block = block->_prev;
      }
      helper._slab = block;
      return;
    }
    helper._slab = _openSlab(position);
  }

  // Producer: the raw slot storage of a reserved position, where its element is to be constructed.
  static void* storage(const push_back_helper& helper) noexcept {
    return Traits::storage(helper._slab->slot(helper._position & kSlotMask));
  }

  // Producer: publishes the element constructed at `storage(helper)`. The producer must not touch the
  // queue's blocks afterwards: the consumer may take the element and free the block at once.
  void publish(const push_back_helper& helper) noexcept {
    Traits::publish(helper._slab->slot(helper._position & kSlotMask), helper._position + 1);
  }

  // Producer: pushes an element constructed from `args` (one argument of the element type is copied or
  // moved) and returns its position, the number of pushes that started before it.
  template <typename... Args>
  std::uint64_t push_back_with_args(Args&&... args) {
    // A position drawn but never published would hold the consumer before it for good.
    static_assert(std::is_nothrow_constructible_v<value_type, Args&&...>,
                  "queue elements are constructed without throwing");
    push_back_helper helper;
    _push_back_1(helper);
    ::new (storage(helper)) value_type(std::forward<Args>(args)...);
    publish(helper);
    return helper._position;
  }

  // Consumer: releases every element up to and including `position`, which lies in the block whose
  // index is `slabIndex` (= position / slot_count), and retires the blocks emptied on the way. Nothing
  // happens when `position` was not yet published, is already released, or does not lie in that block.
  void _eraseUpto(std::uint64_t position, std::uint64_t slabIndex) noexcept;

  // Consumer, while no transaction is open; producers may go on pushing. Releases every published
  // element when no push is in flight (otherwise none) and frees the spare blocks. The queue stays
  // usable. A second `clear` that overlaps a running one does nothing.
  void clear() noexcept;

  // Only while no other thread uses the queue: releases every unreleased element in position order and
  // frees every block of the chain, leaving the spare. The queue then holds no block and must not be
  // pushed to again; its owner destroys it.
  void _clearSlabList() noexcept;

  // Consumer: counts what has been published, then tells whether nothing is left to take.
  bool empty() noexcept {
    _countPublishedForConsumer();
    return _pushedCount.load() == _consumedCount.load();
  }

  // Observers; any thread, each value as of its reading.
  std::uint64_t nextPosition() const noexcept { return _nextPosition.load(); }
  std::uint64_t pushedCount() const noexcept { return _pushedCount.load(); }
  std::uint64_t consumedCount() const noexcept { return _consumedCount.load(); }
  std::uint64_t freeSlabCount() const noexcept { return _freeSlabCount.load(); }
  slab* head() const noexcept { return _head.load(std::memory_order_acquire); }
  slab* tail() const noexcept { return _tail.load(std::memory_order_acquire); }

  // A word the owner's traits may keep with the queue; the queue itself never touches it.
  bex::atomic<std::uint64_t>& traitsWord() noexcept { return _traitsWord; }

 private:
  static constexpr std::uint64_t kSlotMask = slot_count - 1;

  [[gnu::noinline]] slab* _openSlab(std::uint64_t position);
  void _countPublishedForConsumer() noexcept;
  slab* _takeSlab();
  void _releaseSlots(slab* block, std::uint64_t first, std::uint64_t end) noexcept;
  void _retire(slab* block) noexcept;
  void _freeSpareSlabs() noexcept;

  // Producers' fields. The words a push only reads change once per block; the fetch-and-add target
  // lies on a line of its own, so those reads never pull it away from the next fetch-and-add.
  alignas(128) lock::spin_lock_impl<unsigned char> _lock;
  bex::atomic<std::uint64_t> _traitsWord;
  std::atomic<slab*> _tail{nullptr};
  bex::atomic<std::uint64_t> _linkedSlabCount;  // blocks linked so far: `_tail`'s `_index` + 1
  alignas(128) bex::atomic<std::uint64_t> _nextPosition;
  // Written by the consumer only; on a line of its own, away from the producers' traffic.
  alignas(128) bex::atomic<std::uint64_t> _pushedCount;

  // Consumer's line.
  alignas(128) std::atomic<slab*> _head{nullptr};
  bex::atomic<std::uint64_t> _consumedCount;
  bex::atomic<std::uint64_t> _freeSlabCount;
  bex::atomic<std::uint64_t> _discardSlabs;
  spsc_stack<slab> _freeSlabs;
};

// A read-only walk over the published elements from the consumer's position on; the consumer's own.
// It covers what was published when it was made. The end iterator is default-constructed.
template <typename Traits>
class mpsc_queue<Traits>::iterator {
 public:
  iterator() noexcept = default;

  // The element at the consumer's position, or the end iterator when none is published there.
  explicit iterator(mpsc_queue* queue) noexcept {
    queue->_countPublishedForConsumer();
    slab* block = queue->_head.load(std::memory_order_acquire);
    const std::uint64_t position = queue->_consumedCount.load();
    if (block == nullptr || position >= queue->_pushedCount.load()) {
      return;
    }
    if ((position & kSlotMask) == 0 && position != 0) {
      // `_head` holds the last released element: this position opens the block after it.
      block = block->next();
    }
    _queue = queue;
    _slab = block;
    _position = position;
  }

  // Moves to the next position, or to the end past the last one counted as published.
  iterator& operator++() noexcept {
    const std::uint64_t position = _position + 1;
    if (position >= _queue->_pushedCount.load()) {
      return *this = iterator();
    }
    if ((position & kSlotMask) == 0) {
      _slab = _slab->next();
    }
    _position = position;
    return *this;
  }

  value_type& operator*() const noexcept { return *Traits::element(_slab->slot(_position & kSlotMask)); }
  value_type* operator->() const noexcept { return Traits::element(_slab->slot(_position & kSlotMask)); }

  std::uint64_t position() const noexcept { return _position; }
  // The block holding the element; its `_index` is what `_eraseUpto` asks for.
  slab* block() const noexcept { return _slab; }

  friend bool operator==(const iterator&, const iterator&) noexcept = default;

 private:
  friend class processing_transaction;

  mpsc_queue* _queue = nullptr;
  slab* _slab = nullptr;
  std::uint64_t _position = 0;
};

// One batch of the consumer: the elements published in a row from the consumer's position on when the
// batch opened, read in position order. The consumer repeats `valid`, `current`, its processing and `advance`;
// closing the batch (the destructor) releases every element it advanced past and retires emptied
// blocks. An element whose processing throws was not advanced past and opens the next batch. A batch
// never waits for a push. One batch at a time per queue, on the consumer's thread.
template <typename Traits>
class mpsc_queue<Traits>::processing_transaction {
 public:
  explicit processing_transaction(mpsc_queue& queue) noexcept
      : _queue(&queue),
        _current(&queue),
        _limit(queue._pushedCount.load() - queue._consumedCount.load()),
        _valid(_current != iterator()) {}

  ~processing_transaction() {
    if (_lastSlab != nullptr) {
      _queue->_eraseUpto(_lastPosition, _lastSlab->_index);
    }
  }

  processing_transaction(const processing_transaction&) = delete;
  processing_transaction& operator=(const processing_transaction&) = delete;

  bool valid() const noexcept { return _valid; }

  // The element to process; it stays in place until the batch closes.
  value_type& current() const noexcept { return *_current; }

  // Counts the current element as processed and moves to the next, or ends the batch.
  void advance() noexcept {
    slab* block = _current._slab;
    const std::uint64_t position = _current._position;
    _lastSlab = block;
    _lastPosition = position;
    ++_processed;
    // Every position below the `_pushedCount` counted at opening is published and its block linked,
    // so the batch reads no shared word until it closes.
    if (_processed >= _limit) {
      _valid = false;
      return;
    }
    const std::uint64_t next = position + 1;
    if ((next & kSlotMask) == 0) {
      _current._slab = block->next();
    }
    _current._position = next;
  }

 private:
  mpsc_queue* _queue;
  iterator _current;
  slab* _lastSlab = nullptr;
  std::uint64_t _limit;
  std::uint64_t _processed = 0;
  std::uint64_t _lastPosition = 0;
  bool _valid;
};

template <typename Traits>
typename mpsc_queue<Traits>::slab* mpsc_queue<Traits>::_openSlab(std::uint64_t position) {
  // Blocks are linked in index order: wait for the previous block's opener. The wait comes before the
  // lock, which is never held while waiting for other producers.
  const std::uint64_t index = position / slot_count;
  _linkedSlabCount.spin_while_less_than(index);
  lock::lock_guard guard(_lock);
  slab* block = _takeSlab();
  block->_next = nullptr;
  block->_prev = nullptr;
  block->_releasedCount = 0;
  block->_index = index;
  block->_queue = this;
  slab* tail = _tail.load(std::memory_order_acquire);
  if (tail != nullptr) {
    tail->setNext(block);
    block->_prev = tail;
  }
  if (position == 0) {
    _head.store(block, std::memory_order_release);
  }
  _tail.store(block, std::memory_order_release);
  _linkedSlabCount.store(index + 1);
  return block;
}

// The consumer frees blocks itself, so it may follow the chain from `_head` to the block holding the
// count and beyond. It is the only writer of `_pushedCount`.
template <typename Traits>
void mpsc_queue<Traits>::_countPublishedForConsumer() noexcept {
  slab* block = _head.load(std::memory_order_acquire);
  if (block == nullptr) {
    return;
  }
  const std::uint64_t first = _pushedCount.load();
  std::uint64_t count = first;
  while (block->_index < count / slot_count) {
    block = block->next();
    if (block == nullptr) {
      return;
    }
  }
  for (;;) {
    if (!Traits::isPublished(block->slot(count & kSlotMask), count + 1)) {
      break;
    }
    ++count;
    if ((count & kSlotMask) == 0) {
      block = block->next();
      if (block == nullptr) {
        break;
      }
    }
  }
  if (count != first) {
    _pushedCount.store(count);
  }
}

// The spare when one is kept, else a zero-filled block. A spare's slots keep the sequences of earlier
// positions, which never match a later one.
template <typename Traits>
typename mpsc_queue<Traits>::slab* mpsc_queue<Traits>::_takeSlab() {
  if (slab* spare = _freeSlabs.pop()) {
    _freeSlabCount.decrement();
    return spare;
  }
  return Traits::allocate();
}

// Releases slots [first, end) of `block`. Only a finished block's `_releasedCount` is stored; the
// consumer's progress inside a block is `_consumedCount`. That keeps the header line, which every
// producer reads, free of a store per batch.
template <typename Traits>
void mpsc_queue<Traits>::_releaseSlots(slab* block, std::uint64_t first, std::uint64_t end) noexcept {
  for (std::uint64_t i = first; i < end; ++i) {
    value_traits::release(Traits::element(block->slot(i)));
  }
  if (end == slot_count && first < end) {
    block->_releasedCount = slot_count;
  }
}

template <typename Traits>
void mpsc_queue<Traits>::_eraseUpto(std::uint64_t position, std::uint64_t slabIndex) noexcept {
  if (slabIndex != position / slot_count) {
    return;
  }
  if (position >= _pushedCount.load()) {
    _countPublishedForConsumer();
    if (position >= _pushedCount.load()) {
      return;
    }
  }
  slab* block = _head.load(std::memory_order_acquire);
  const std::uint64_t consumed = _consumedCount.load();
  if (block == nullptr || position < consumed) {
    return;
  }
  // Positions below `_consumedCount` are released; only `_head` can be partly released.
  std::uint64_t first = consumed - block->_index * slot_count;
  bool retired = false;
  // Blocks wholly before the block of `position`; each has a successor, since that block is linked.
  while (block->_index < slabIndex) {
    _releaseSlots(block, first, slot_count);
    slab* next = block->next();
    _retire(block);
    retired = true;
    block = next;
    first = 0;
  }
  const std::uint64_t end = (position & kSlotMask) + 1;
  _releaseSlots(block, first, end);
  _consumedCount.add(position + 1 - consumed);
  if (retired) {
    _head.store(block, std::memory_order_release);
  }
}

// One emptied block is kept as the spare; others, and every block while `clear` runs, are freed.
template <typename Traits>
void mpsc_queue<Traits>::_retire(slab* block) noexcept {
  if (_discardSlabs.load() != 0 || _freeSlabCount.load() != 0) {
    Traits::deallocate(block);
    return;
  }
  _freeSlabCount.increment();
  _freeSlabs.push(block);
}

template <typename Traits>
void mpsc_queue<Traits>::clear() noexcept {
  const std::uint64_t nextPosition = _nextPosition.load();
  // Only the winner of the flag reads the chain: a clear that overlaps it would walk blocks it frees.
  if (nextPosition == 0 || !_discardSlabs.cas(0, 1)) {
    return;
  }
  _countPublishedForConsumer();
  const std::uint64_t last = nextPosition - 1;
  if (last < _pushedCount.load()) {
    _eraseUpto(last, last / slot_count);
  }
  if (_freeSlabCount.load() != 0) {
    // The producer that opens a block pops the spare under `_lock`; draining under it too keeps the
    // stack at one popper, so that producer never reads the link of a block freed here.
    lock::lock_guard guard(_lock);
    _freeSpareSlabs();
  }
  _discardSlabs.store(0);
}

template <typename Traits>
void mpsc_queue<Traits>::_freeSpareSlabs() noexcept {
  while (slab* spare = _freeSlabs.pop()) {
    Traits::deallocate(spare);
  }
  _freeSlabCount.store(0);
}

template <typename Traits>
void mpsc_queue<Traits>::_clearSlabList() noexcept {
  _countPublishedForConsumer();
  const std::uint64_t pushed = _pushedCount.load();
  std::uint64_t consumed = _consumedCount.load();
  slab* block = _head.load(std::memory_order_acquire);
  while (block != nullptr) {
    const std::uint64_t start = block->_index * slot_count;
    for (const std::uint64_t end = std::min(start + slot_count, pushed); consumed < end; ++consumed) {
      value_traits::release(Traits::element(block->slot(consumed - start)));
      _consumedCount.increment();
    }
    slab* next = block->next();
    Traits::deallocate(block);
    block = next;
  }
  _head.store(nullptr, std::memory_order_release);
  _tail.store(nullptr, std::memory_order_release);
}

}  // namespace bex::lockfree
