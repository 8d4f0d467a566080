#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "toolkit/lockfree/mpsc_ring_buffer_traits.h"
#include "toolkit/util/sleep.h"
#include "toolkit/util/zarn_string.h"

namespace bex::lockfree {

// The toolkit's bounded multi-producer, single-consumer queue: a fixed ring of slots in one anonymous
// mapping. Producers claim consecutive positions with one atomic add and fill the slot of each; the
// consumer takes elements in position order. Every slot carries the position it was last filled for, so
// the consumer needs no lock and no shared tail to see what is ready. A producer that finds the ring
// full sleeps in 1-microsecond steps until the consumer has made room; the ring never grows.
//
// Threads: any number of producers (`reserve_push` with `publish`, or `push`); one consumer thread,
// through a `process_consumer`. The ring wakes nobody: producers signal the owner's event word after
// publishing. `init` may race another `init`; `reset` and the destructor run only when no other thread
// uses the ring.
template <typename Traits>
class mpsc_ring_buffer {
 public:
  using traits_type = Traits;
  using value_type = typename Traits::value_type;
  using slot_type = typename Traits::slot_type;

  static constexpr std::uint64_t capacity = Traits::capacity;

  class process_consumer;

  mpsc_ring_buffer() noexcept = default;
  mpsc_ring_buffer(const mpsc_ring_buffer&) = delete;
  mpsc_ring_buffer& operator=(const mpsc_ring_buffer&) = delete;

  // Releases the published elements not yet consumed and unmaps the ring.
  ~mpsc_ring_buffer() { reset(); }

  // Sets the ring up once: maps it, empty, and keeps `name`. A second call, or one made while another
  // thread is setting the ring up, does nothing.
  void init(const zarn::zarn_string& name);

  // Producer: claims the next position and returns it once its slot may be filled, that is once the
  // consumer has finished the element that last used the slot. Sleeps while the ring is full.
  std::uint64_t reserve_push() {
    control_area* ring = _ring.load(std::memory_order_acquire);
    const std::uint64_t position = ring->_reserved.fetch_add(1);
    if (position + 1 <= ring->_limit.load(std::memory_order_acquire) + capacity) [[likely]] {
      return position;
    }
    return _waitForRoom(ring, position);
  }

  // Producer: constructs the element of a claimed position from `args` and publishes it.
  template <typename... Args>
  void publish(std::uint64_t position, Args&&... args) {
    static_assert(std::is_nothrow_constructible_v<value_type, Args&&...>,
                  "ring elements are constructed without throwing");
    slot_type& slot = _slot(_ring.load(std::memory_order_acquire), position);
    ::new (slot._element) value_type(std::forward<Args>(args)...);
    slot._sequence.publish(position + 1);
  }

  // Producer: claims a position, waiting for room, and publishes an element there; returns the position.
  template <typename... Args>
  std::uint64_t push(Args&&... args) {
    const std::uint64_t position = reserve_push();
    publish(position, std::forward<Args>(args)...);
    return position;
  }

  // Takes the ring down: releases the published elements not yet consumed, releases the consumer's
  // name and unmaps. `init` may set it up again, empty. Does nothing on a ring that is not set up.
  void reset() noexcept;

  bool isSetUp() const noexcept { return _ring.load(std::memory_order_acquire) != nullptr; }
  const zarn::zarn_string& name() const noexcept { return _name; }

 private:
  // Blocks 0 to 8 of the mapping's control area, each shared counter in a 128-byte block of its own so
  // that claiming producers and the publishing consumer write to different lines.
  struct control_area {
    explicit control_area(mpsc_ring_buffer* owner) noexcept : _owner(owner), _consumerName("unknown") {}

    alignas(128) std::uint64_t _unused0 = 0;
    alignas(128) std::atomic<std::uint64_t> _reserved{0};  // positions claimed by producers
    alignas(128) std::atomic<std::uint64_t> _counter{0};   // kept zero; no operation here uses it
    // The consumer position as last seen by a producer: position p may be filled without further
    // checks while p + 1 <= limit + capacity. It only ever lags `_consumed`.
    alignas(128) std::atomic<std::uint64_t> _limit{0};
    alignas(128) std::atomic<std::uint64_t> _consumerCopy{0};  // `_consumed` as last copied by a producer
    alignas(128) std::uint64_t _unused5 = 0;
    alignas(128) mpsc_ring_buffer* _owner;
    std::atomic<std::uint64_t> _next{0};                   // the consumer's next position
    alignas(128) std::atomic<std::uint64_t> _consumed{0};  // elements the consumer has finished
    alignas(128) zarn::zarn_string _consumerName;
    std::uint64_t _consumerThreadId = 0;
  };
  static_assert(sizeof(control_area) == Traits::kControlByteCount, "nine 128-byte blocks");

  static slot_type& _slot(control_area* ring, std::uint64_t position) noexcept {
    auto* slots = reinterpret_cast<slot_type*>(reinterpret_cast<char*>(ring) + Traits::kControlByteCount);
    return slots[position & (capacity - 1)];
  }

  [[gnu::noinline]] std::uint64_t _waitForRoom(control_area* ring, std::uint64_t position) noexcept;
  void _releaseUnconsumed(control_area* ring) noexcept;

  std::atomic<control_area*> _ring{nullptr};
  zarn::zarn_string _name;
  std::atomic<unsigned char> _setUp{0};
};

// The consumer's handle on a ring: its next position and its published progress. Only the ring's one
// consumer thread uses it. Each element is processed in place, then released, which frees its slot.
template <typename Traits>
class mpsc_ring_buffer<Traits>::process_consumer {
 public:
  // `ring` must be set up.
  explicit process_consumer(mpsc_ring_buffer& ring) noexcept : _ring(ring._ring.load(std::memory_order_acquire)) {}

  // The element at the next position, or null while it is not yet published (a slot still holding the
  // previous round's sequence is not ready).
  value_type* current() noexcept {
    const std::uint64_t next = _ring->_next.load(std::memory_order_relaxed);
    slot_type& slot = _slot(_ring, next);
    if (slot._sequence.load() != next + 1) {
      return nullptr;
    }
    return std::launder(reinterpret_cast<value_type*>(slot._element));
  }

  // Releases the current element (its destructor in place) and moves to the next position; producers
  // see the slot free from here on. Only after `current` returned an element.
  void release() noexcept {
    const std::uint64_t next = _ring->_next.load(std::memory_order_relaxed);
    std::destroy_at(std::launder(reinterpret_cast<value_type*>(_slot(_ring, next)._element)));
    _ring->_next.store(next + 1, std::memory_order_release);
    _ring->_consumed.store(next + 1, std::memory_order_release);
  }

  // Processes and releases, in order, every element published from the next position on until the
  // first position not yet published; returns how many. An element whose processing throws stays.
  template <typename Process>
  std::uint64_t drain(Process&& process) {
    std::uint64_t count = 0;
    while (value_type* element = current()) {
      process(*element);
      release();
      ++count;
    }
    return count;
  }

  std::uint64_t nextPosition() const noexcept { return _ring->_next.load(std::memory_order_relaxed); }

  // The consumer thread names itself when it starts ("unknown" and 0 until then).
  void identify(const zarn::zarn_string& name, std::uint64_t threadId) {
    _ring->_consumerName = name;
    _ring->_consumerThreadId = threadId;
  }
  const zarn::zarn_string& consumerName() const noexcept { return _ring->_consumerName; }
  std::uint64_t consumerThreadId() const noexcept { return _ring->_consumerThreadId; }

 private:
  control_area* _ring;
};

template <typename Traits>
void mpsc_ring_buffer<Traits>::init(const zarn::zarn_string& name) {
  unsigned char notSetUp = 0;
  if (_ring.load(std::memory_order_acquire) != nullptr || !_setUp.compare_exchange_strong(notSetUp, 1)) {
    return;
  }
  _name = name;
  const std::uint64_t byteCount = Traits::mappingByteCount();
  // The mapping arrives zero-filled: every slot's sequence says "never filled".
  auto* mapping = static_cast<char*>(Traits::allocator::map(byteCount));
  std::memcpy(mapping, &byteCount, sizeof byteCount);
  _ring.store(::new (mapping + Traits::kHeaderByteCount) control_area(this), std::memory_order_release);
}

template <typename Traits>
std::uint64_t mpsc_ring_buffer<Traits>::_waitForRoom(control_area* ring, std::uint64_t position) noexcept {
  std::uint64_t consumed = ring->_consumed.load(std::memory_order_acquire);
  ring->_consumerCopy.store(consumed, std::memory_order_release);
  ring->_limit.store(consumed, std::memory_order_release);
  while (position + 1 > consumed + capacity) {
    bex::nanosleep(1000);
    consumed = ring->_consumed.load(std::memory_order_acquire);
    ring->_consumerCopy.store(consumed, std::memory_order_release);
  }
  ring->_limit.store(consumed, std::memory_order_release);
  return position;
}

template <typename Traits>
void mpsc_ring_buffer<Traits>::reset() noexcept {
  control_area* ring = _ring.load(std::memory_order_acquire);
  if (ring == nullptr) {
    return;
  }
  unsigned char setUp = 1;
  _setUp.compare_exchange_strong(setUp, 0);
  _releaseUnconsumed(ring);
  char* mapping = reinterpret_cast<char*>(ring) - Traits::kHeaderByteCount;
  std::uint64_t byteCount;
  std::memcpy(&byteCount, mapping, sizeof byteCount);
  ring->~control_area();
  Traits::allocator::unmap(mapping, byteCount);
  _ring.store(nullptr, std::memory_order_release);
}

// Published elements the consumer never took still hold what they own (references, buffers); a claimed
// position that was never published holds no element and is skipped.
template <typename Traits>
void mpsc_ring_buffer<Traits>::_releaseUnconsumed(control_area* ring) noexcept {
  if constexpr (!std::is_trivially_destructible_v<value_type>) {
    const std::uint64_t first = ring->_next.load(std::memory_order_relaxed);
    const std::uint64_t reserved = ring->_reserved.load(std::memory_order_acquire);
    const std::uint64_t end = reserved - first > capacity ? first + capacity : reserved;
    for (std::uint64_t position = first; position < end; ++position) {
      slot_type& slot = _slot(ring, position);
      if (slot._sequence.load() == position + 1) {
        std::destroy_at(std::launder(reinterpret_cast<value_type*>(slot._element)));
      }
    }
  }
}

}  // namespace bex::lockfree
