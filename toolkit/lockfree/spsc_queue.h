#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "toolkit/lockfree/spsc_queue_traits.h"
#include "toolkit/lockfree/spsc_stack.h"

namespace bex::lockfree {

// An unbounded queue from exactly one producer thread to exactly one consumer thread, over a chain of
// fixed-size slabs (see `spsc_queue_traits`).
//
// Every element has a position, the count of elements pushed before it. The producer reserves a slot,
// constructs the element and then publishes it by storing `pushed` = position + 1; its common path has
// no locked instruction. The consumer reads the published elements through an `iterator`, keeps them
// as long as it likes and releases everything up to a position in one call (`eraseUpto` or
// `_eraseUpto`). Emptied slabs go onto a free-slab stack for the producer (up to `keep` of them) or
// back to the allocator.
//
// Producer members: `push_back`, `reserve_push_back_with_args`, `publish`, `_push_back_1`,
// `_getFreeSlab`. Consumer members: `iterator`, `eraseUpto`, `_eraseUpto`. Observers (any thread):
// `pushed`, `released`, `size`, `empty`, `freeSlabCount`. `clear` and the destructor run only while
// the producer is idle.
template <typename Traits>
class spsc_queue {
 public:
  using traits = Traits;
  using value_type = typename Traits::value_type;
  using value_traits = typename Traits::value_traits;
  using head_id_traits = typename value_traits::head_id_traits;
  using head_id_storage = typename head_id_traits::storage_type;
  using allocator_type = typename Traits::allocator_type;
  using slab = typename Traits::slab;

  static constexpr std::uint64_t slots = Traits::slots;

  // A reserved slot: its position and the slab that holds it.
  struct push_back_helper {
    std::uint64_t position = 0;
    slab* pSlab = nullptr;
  };

  // Walks the published elements from the oldest unreleased one, for the consumer. It sees elements
  // pushed after it was made. The end iterator (default-constructed) has every field zero.
  class iterator {
   public:
    iterator() noexcept = default;

    // On the oldest element, or the end iterator when the queue is empty.
    explicit iterator(spsc_queue* queue) noexcept {
      const std::uint64_t position = queue->_released.load(std::memory_order_relaxed);
      const std::uint64_t published = queue->_pushed.load(std::memory_order_acquire);
      if (position >= published) {
        return;
      }
      slab* current = queue->_consumerSlab.load(std::memory_order_acquire);
      // The consumer slab holds the last released element; when that was a slab's last slot, the
      // oldest element opens the next slab.
      if (position % slots == 0 && current->number != position / slots) {
        current = current->next;
      }
      _queue = queue;
      _slab = current;
      _position = position;
      _published = published;
    }

    // To the next published element, or to the end. The producer's count is read again only when the
    // elements known to be published run out, so a consumer walking a long run leaves the producer's
    // line alone.
    void _advance() noexcept {
      if (_position + 1 >= _published) {
        _published = _queue->_pushed.load(std::memory_order_acquire);
        if (_position + 1 >= _published) {
          *this = iterator();
          return;
        }
      }
      ++_position;
      if (_position % slots == 0) {
        _slab = _slab->next;
        if (_slab == nullptr) {
          *this = iterator();
        }
      }
    }

    iterator& operator++() noexcept {
      _advance();
      return *this;
    }

    value_type& operator*() const noexcept { return _slab->element(_position % slots); }
    value_type* operator->() const noexcept { return &**this; }

    std::uint64_t position() const noexcept { return _position; }
    // The slab holding the element, as `_eraseUpto` takes it.
    slab* getSlab() const noexcept { return _slab; }

    // A position names one slab, so the queue and the position identify an element.
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a._position == b._position && a._queue == b._queue;
    }

   private:
    spsc_queue* _queue = nullptr;
    slab* _slab = nullptr;
    std::uint64_t _position = 0;
    std::uint64_t _published = 0;  // pushed, as last read
  };

  spsc_queue() = default;
  explicit spsc_queue(allocator_type allocator) : _allocator(std::move(allocator)) {}
  spsc_queue(const spsc_queue&) = delete;
  spsc_queue& operator=(const spsc_queue&) = delete;

  // Releases every element still queued and gives every slab back, spares included.
  ~spsc_queue() { clear(true); }

  // Producer: appends a copy of, or moves, `value` and publishes it.
  void push_back(const value_type& value) { emplace_back(value); }
  void push_back(value_type&& value) { emplace_back(std::move(value)); }

  // Producer: constructs an element in the next slot without publishing it and returns its position.
  // The producer publishes it with `publish(position)` before it reserves another slot.
  template <typename... Args>
  std::uint64_t reserve_push_back_with_args(Args&&... args) {
    push_back_helper helper;
    _push_back_1(helper);
    ::new (helper.pSlab->slotAddress(helper.position % slots)) value_type(std::forward<Args>(args)...);
    return helper.position;
  }

  // Producer: makes every position up to and including `position` visible to the consumer.
  void publish(std::uint64_t position) noexcept { _pushed.store(position + 1, std::memory_order_release); }

  // Producer: reserves the slot of the next position, opening a slab when the position begins one.
  void _push_back_1(push_back_helper& helper) {
    const std::uint64_t position = _pushed.load(std::memory_order_relaxed);
    slab* current = _producerSlab.load(std::memory_order_relaxed);
    if (current == nullptr || position % slots == 0) [[unlikely]] {
      current = openSlab(position, current);
    }
    helper.position = position;
    helper.pSlab = current;
  }

  // Producer: a slab from the free-slab stack, or null when it holds none.
  slab* _getFreeSlab() noexcept {
    slab* spare = _freeSlabs.pop();
    if (spare != nullptr) {
      _freeSlabCount.fetch_sub(1);
    }
    return spare;
  }

  // Consumer: releases every element up to and including `position`, walking forward from the
  // consumer slab; slabs wholly released go back. Returns how many elements were released: 0 when
  // `position` was never pushed or is already released.
  std::uint64_t eraseUpto(std::uint64_t position) {
    if (position >= _pushed.load(std::memory_order_acquire) || position < _released.load(std::memory_order_relaxed)) {
      return 0;
    }
    const std::uint64_t target = position / slots;
    slab* current = _consumerSlab.load(std::memory_order_relaxed);
    std::uint64_t result = 0;
    bool gaveBack = false;
    while (current->number < target) {
      slab* newer = current->next;
      result += releaseRest(current);
      recycle(current);
      gaveBack = true;
      current = newer;
    }
    if (current->number == target) {
      result += releaseThrough(current, position % slots);
    }
    if (gaveBack) {
      current->previous = nullptr;
      _consumerSlab.store(current, std::memory_order_release);
    }
    if (result != 0) {
      Traits::impl::add(_released, result);
    }
    if (!empty()) {
      head_id_traits::storeHeadId(_headId, *iterator(this));
    }
    return result;
  }

  // Consumer: releases every element up to and including `position`, which lies in `pSlab` (usually
  // taken from an iterator), and every older slab still linked behind it. Returns how many elements
  // were released. A null slab releases nothing.
  std::uint64_t _eraseUpto(slab* pSlab, std::uint64_t position) {
    if (pSlab == nullptr) {
      return 0;
    }
    std::uint64_t result = 0;
    if (pSlab->previous != nullptr) {
      slab* oldest = pSlab->previous;
      while (oldest->previous != nullptr) {
        oldest = oldest->previous;
      }
      while (oldest != pSlab) {
        slab* newer = oldest->next;
        result += releaseRest(oldest);
        recycle(oldest);
        oldest = newer;
      }
      pSlab->previous = nullptr;
    }
    result += releaseThrough(pSlab, position % slots);
    _consumerSlab.store(pSlab, std::memory_order_release);
    if (result != 0) {
      Traits::impl::add(_released, result);
    }
    return result;
  }

  // Releases every published element and gives back every slab in the chain: kept as a spare while
  // fewer than `keep` are kept, unless `freeSpares`, which also gives back the spares already kept.
  // The counts are left equal; the next push opens a fresh slab at the same position.
  void clear(bool freeSpares = false) {
    slab* current = _consumerSlab.load(std::memory_order_relaxed);
    while (current != nullptr) {
      for (std::uint64_t slot = current->released;
           slot < slots && _released.load(std::memory_order_relaxed) < _pushed.load(std::memory_order_acquire);
           ++slot) {
        value_traits::release(current->element(slot));
        current->released = slot + 1;
        Traits::impl::add(_released, 1);
      }
      slab* newer = current->next;
      if (freeSpares) {
        _allocator.template deallocate<Traits>(current);
      } else {
        recycle(current);
      }
      current = newer;
    }
    _consumerSlab.store(nullptr, std::memory_order_relaxed);
    _producerSlab.store(nullptr, std::memory_order_relaxed);
    if (freeSpares) {
      while (slab* spare = _freeSlabs.pop()) {
        _allocator.template deallocate<Traits>(spare);
      }
      _freeSlabCount.store(0, std::memory_order_relaxed);
    }
  }

  // The position the next push gets.
  std::uint64_t pushed() const noexcept { return _pushed.load(std::memory_order_acquire); }
  // The position of the oldest element still queued.
  std::uint64_t released() const noexcept { return _released.load(std::memory_order_acquire); }
  std::uint64_t size() const noexcept { return pushed() - released(); }
  bool empty() const noexcept { return pushed() == released(); }
  std::uint64_t freeSlabCount() const noexcept { return _freeSlabCount.load(std::memory_order_acquire); }

  head_id_storage& headId() noexcept { return _headId; }
  allocator_type& allocator() noexcept { return _allocator; }

 private:
  template <typename... Args>
  void emplace_back(Args&&... args) {
    publish(reserve_push_back_with_args(std::forward<Args>(args)...));
  }

  // The slab for `position` when the producer has none yet or `position` begins a new one; kept out
  // of line so that the common push stays small enough to inline.
  [[gnu::noinline]] slab* openSlab(std::uint64_t position, slab* current) {
    slab* fresh = takeSlab(position);
    initialiseSlab(fresh, current, position);
    if (current == nullptr) {
      _consumerSlab.store(fresh, std::memory_order_release);
    } else {
      current->next = fresh;
    }
    _producerSlab.store(fresh, std::memory_order_relaxed);
    return fresh;
  }

  // A slab for the slab that begins at or holds `position`: a spare if there is one, else a new one.
  slab* takeSlab(std::uint64_t position) {
    slab* spare = _getFreeSlab();
    if (spare != nullptr) {
      return spare;
    }
    return static_cast<slab*>(_allocator.template allocate<Traits>(position - position % slots));
  }

  // A slab opened at `position` counts the slots before it as released, so positions and slots agree
  // even when the chain restarts mid-slab after `clear`.
  static void initialiseSlab(slab* pSlab, slab* previous, std::uint64_t position) noexcept {
    ::new (pSlab) slab{nullptr, previous, position % slots, position / slots, 0};
  }

  // Releases the slab's elements from its released count to its last slot.
  std::uint64_t releaseRest(slab* pSlab) noexcept {
    const std::uint64_t first = pSlab->released;
    for (std::uint64_t slot = first; slot < slots; ++slot) {
      value_traits::release(pSlab->element(slot));
    }
    pSlab->released = slots;
    return slots - first;
  }

  // Releases the slab's elements from its released count through `last`; none when `last` is below it.
  std::uint64_t releaseThrough(slab* pSlab, std::uint64_t last) noexcept {
    const std::uint64_t first = pSlab->released;
    if (last < first) {
      return 0;
    }
    for (std::uint64_t slot = first; slot <= last; ++slot) {
      value_traits::release(pSlab->element(slot));
      pSlab->released = slot + 1;
    }
    return last - first + 1;
  }

  // Keeps an emptied slab for the producer while fewer than `keep` are kept, else gives it back.
  void recycle(slab* pSlab) noexcept {
    if (_freeSlabCount.load(std::memory_order_acquire) >= Traits::keep) {
      _allocator.template deallocate<Traits>(pSlab);
      return;
    }
    _freeSlabCount.fetch_add(1);
    _freeSlabs.push(pSlab);
  }

  // Each side's words on a line of its own.
  alignas(128) head_id_storage _headId{};

  alignas(128) std::atomic<slab*> _producerSlab{nullptr};
  std::atomic<std::uint64_t> _pushed{0};

  alignas(128) std::atomic<slab*> _consumerSlab{nullptr};
  std::atomic<std::uint64_t> _released{0};

  alignas(128) std::atomic<std::uint64_t> _freeSlabCount{0};
  spsc_stack<slab> _freeSlabs;
  [[no_unique_address]] allocator_type _allocator{};
};

}  // namespace bex::lockfree
