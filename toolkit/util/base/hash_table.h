#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/base/hash_table_constants.h"
#include "toolkit/util/base/hash_table_layout.h"
#include "toolkit/util/base/hash_table_memory.h"
#include "toolkit/util/base/node_blocks.h"

// The engine shared by `bex::base::hash_map` and `bex::base::hash_set`; include those headers instead.

namespace bex::base::hash_detail {

// The single-threaded hash table: a power-of-two array of cache-line buckets holding a few entries each,
// followed in the same block by a pool of chain nodes cut into segments. The table grows (by the
// constants' expand factor) only when an entry needs a chain node and the whole pool is in use.
template <typename Layout, typename Traits, typename Constants>
class hash_table {
 public:
  using key_type = typename Layout::key_type;
  using node_type = typename Layout::node;
  using segment_value_type = node_type;
  using bucket_type = typename Layout::bucket;
  using state_constants = typename Layout::state_constants;
  using atomic_ref_count = bex::atomic<unsigned long>;

  static constexpr unsigned kEmbedCount = Layout::kEmbedCount;
  static constexpr unsigned kSegmentNodes = Layout::kSegmentNodes;

  struct segment_type {
    std::uint32_t _lock;  // never taken by these single-threaded tables
    node_type* _pHead;
    node_type _value[kSegmentNodes];
  };

  struct alignas(64) table_data {
    std::uint64_t _bucketMask;
    std::uint64_t _bucketCount;
    std::uint64_t _segmentCount;
    std::uint64_t _memoryByteCount;
    bucket_type* _pBucket;
    segment_type* _pSegment;
  };
  static_assert(sizeof(table_data) == 64);

  static constexpr unsigned long kBucketSize = sizeof(bucket_type);
  static constexpr unsigned long kSegmentSize = sizeof(segment_type);

  std::uint64_t size() const noexcept { return _size; }
  bool empty() const noexcept { return _size == 0; }
  // Entries the current table holds before it must grow, and that table's bytes; zero without a table.
  std::uint64_t capacity() const noexcept { return _capacity; }
  std::uint64_t memoryByteCount() const noexcept { return _memoryByteCount; }
  std::uint64_t bucket_count() const noexcept { return _pTable != nullptr ? _pTable->_bucketCount : 0; }

  // The count through which owners share one container; no operation of the container changes it.
  void ref() noexcept { _refs.increment(); }
  // True when this was the last reference.
  bool unref() noexcept { return _refs.decrement_and_fetch() == 0; }
  std::size_t refs() const noexcept { return _refs.load(); }

  bool contains(const key_type& key) const noexcept { return static_cast<bool>(_find(key)); }
  std::size_t count(const key_type& key) const noexcept { return contains(key) ? 1 : 0; }

  // Removes the entry of key, destroying its key (and a map's value); the number removed (0 or 1).
  std::uint64_t erase(const key_type& key) noexcept {
    const location at = _find(key);
    if (!at) {
      return 0;
    }
    _eraseAt(at);
    return 1;
  }

  // Removes every entry. A table of the first size stays, its pool rebuilt; a larger one is freed, and
  // the next insertion starts again at the first size.
  void clear() noexcept {
    if (_pTable != nullptr && _pTable->_bucketCount == Constants::bucket_count) {
      _resetTable(_pTable);
      _size = 0;
      return;
    }
    _release();
  }

  // Gives the table at least n buckets (a power of two, at least 8), moving the entries; never shrinks.
  // A container without a table gets one.
  void resize(std::uint64_t n) {
    if (_pTable == nullptr || _computeBucketCount(n) > _pTable->_bucketCount) {
      _expand(n);
    }
  }

  // Moves `it` to the first entry of the next bucket (by index) that holds one, or to the end.
  template <typename Iterator>
  void _bucketAdvance(Iterator& it) const noexcept {
    if (_pTable != nullptr) {
      for (std::uint64_t i = it._bucketIndex + 1; i < _pTable->_bucketCount; ++i) {
        if (_count(_pTable->_pBucket[i]) != 0) {
          it._bucketIndex = i;
          it._embedIndex = 0;
          it._pSegmentValue = nullptr;
          it._pPrevSegmentValue = nullptr;
          return;
        }
      }
    }
    it = Iterator();
  }

  // Geometry of a table for n requested buckets: at least 8, a power of two; eight segments below 2048
  // buckets, one per 128 buckets from there.
  static std::uint64_t _computeBucketCount(std::uint64_t n) noexcept { return n < 8 ? 8 : std::bit_ceil(n); }
  static std::uint64_t _computeSegmentCount(std::uint64_t buckets) noexcept {
    buckets = _computeBucketCount(buckets);
    return buckets < 2048 ? buckets / (buckets / 8) : buckets / 128;
  }
  static std::uint64_t capacityFor(std::uint64_t buckets) noexcept {
    return kEmbedCount * buckets + kSegmentNodes * _computeSegmentCount(buckets);
  }
  static std::uint64_t byteCountFor(std::uint64_t buckets) noexcept {
    return hash_table_memory::pageRound(sizeof(table_data) + buckets * kBucketSize +
                                        (_computeSegmentCount(buckets) + 1) * kSegmentSize);
  }

  // Allocates and lays out an empty table for n buckets and records its size and capacity in this
  // container; the caller installs it.
  table_data* _createTable(std::uint64_t n) {
    n = _computeBucketCount(n);
    const std::uint64_t bytes = byteCountFor(n);
    auto* table = static_cast<table_data*>(Traits::allocate(bytes));
    std::memset(static_cast<void*>(table), 0, bytes);
    _memoryByteCount = bytes;
    _capacity = capacityFor(n);

    table->_bucketMask = n - 1;
    table->_bucketCount = n;
    table->_segmentCount = _computeSegmentCount(n);
    table->_memoryByteCount = bytes;
    table->_pBucket = reinterpret_cast<bucket_type*>(table + 1);
    table->_pSegment = node_blocks::firstBlockAfter<segment_type>(table->_pBucket + n);
    _initSegments(table);
    return table;
  }

  // Replaces the table by one of n buckets holding the same entries, which move without copies. n is
  // raised to the current bucket count, so the new count is a multiple of the old one and every entry
  // finds room: each old bucket feeds new buckets of its own, and the pool never shrinks.
  void _expand(std::uint64_t n) {
    table_data* old = _pTable;
    table_data* table = _createTable(old != nullptr && n < old->_bucketCount ? old->_bucketCount : n);
    if (old != nullptr) {
      _visitEntries(old, [table](key_type* key, auto* value) {
        _placeSure(table, _hashOf(*key),
                   [key, value](key_type* toKey, auto* toValue) { _relocate(toKey, toValue, key, value); });
      });
      // Every entry has moved out: the old block holds nothing left to release.
      Traits::deallocate(old, old->_memoryByteCount);
    }
    _pTable = table;
  }

  // Links every segment's nodes into its free list, from the last node down to the first.
  static void _initSegments(table_data* table) noexcept {
    for (std::uint64_t s = 0; s < table->_segmentCount; ++s) {
      segment_type& segment = table->_pSegment[s];
      node_blocks::linkFreeList(segment._pHead, segment._value);
    }
  }

  // Destroys every live entry and empties the buckets. Nodes in use are found through the segments (free
  // nodes carry a marker), not through the chains; the free lists are left broken, so the caller relinks
  // them or frees the table.
  static void _clearTable(table_data* table) noexcept {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket_type& bucket = table->_pBucket[i];
      if (bucket._state == 0) {
        continue;
      }
      if constexpr (!kTrivialEntries) {
        const unsigned count = _count(bucket);
        for (unsigned slot = 0; slot < count; ++slot) {
          if (bucket._state & _activeBit(slot)) {
            _destroy(bucket.key(slot), _valueOf(bucket, slot));
          }
        }
      }
      bucket._state = 0;
      bucket._pHead = nullptr;
    }
    if constexpr (!kTrivialEntries) {
      for (std::uint64_t s = 0; s < table->_segmentCount; ++s) {
        segment_type& segment = table->_pSegment[s];
        node_blocks::forEachNodeInUse(segment._pHead, segment._value,
                                      [](node_type& node) { _destroy(node.key(), _valueOf(node)); });
      }
    }
  }

  static void _resetTable(table_data* table) noexcept {
    _clearTable(table);
    _initSegments(table);
  }

  static void _freeTable(table_data* table) noexcept {
    _clearTable(table);
    Traits::deallocate(table, table->_memoryByteCount);
  }

  // A free node from the first segment that has one, looking from segment hash & (count - 1); null when
  // the whole pool is in use.
  static node_type* _getSegmentValue(table_data* table, std::uint64_t hash) noexcept {
    return node_blocks::takeNode(table->_pSegment, table->_segmentCount, hash);
  }

  static void _putSegmentValue(node_type* node) noexcept { node_blocks::giveBack<segment_type>(node); }

 protected:
  // Where an entry lives: embedded slot `_embedIndex` of bucket `_bucketIndex`, or chain node
  // `_pSegmentValue` (with `_pPrevSegmentValue` before it; `_embedIndex` is then 0). `_pBucket` null: no
  // entry.
  struct location {
    bucket_type* _pBucket = nullptr;
    std::uint64_t _bucketIndex = 0;
    unsigned _embedIndex = 0;
    node_type* _pSegmentValue = nullptr;
    node_type* _pPrevSegmentValue = nullptr;

    explicit operator bool() const noexcept { return _pBucket != nullptr; }
    key_type* key() const noexcept {
      return _pSegmentValue != nullptr ? _pSegmentValue->key() : _pBucket->key(_embedIndex);
    }
  };

  hash_table() noexcept = default;

  // The copy has the source's bucket count, so every entry keeps its bucket index and embedded entries
  // their slots; chains come out reversed. The count of sharing owners starts at zero.
  hash_table(const hash_table& other) {
    if (other._pTable == nullptr) {
      return;
    }
    _pTable = _createTable(other._pTable->_bucketCount);
    _size = other._size;
    if (_size != 0) {
      try {
        _copy(other._pTable, _pTable);
      } catch (...) {
        _release();
        throw;
      }
    }
  }

  hash_table(hash_table&& other) noexcept { _takeTable(other); }

  ~hash_table() { _release(); }

  // The copy is built before the old entries go, so assigning from a container that holds (or is held
  // by) this one's values is safe. A source without a table leaves this container empty.
  void _assign(const hash_table& other) {
    if (this != &other) {
      hash_table copy(other);
      _swapTable(copy);
    }
  }

  void _assign(hash_table&& other) noexcept {
    if (this != &other) {
      _release();
      _takeTable(other);
    }
  }

  static std::uint64_t _hashOf(const key_type& key) noexcept { return Traits::hash(key); }

  location _find(const key_type& key) const noexcept { return _find(key, _hashOf(key)); }

  location _find(const key_type& key, std::uint64_t hash) const noexcept {
    location at;
    if (_pTable == nullptr) {
      return at;
    }
    const std::uint64_t index = hash & _pTable->_bucketMask;
    bucket_type& bucket = _pTable->_pBucket[index];
    const unsigned count = _count(bucket);
    if (count == 0) {
      return at;
    }
    const int slot = _matchEmbedded(bucket, key, count);
    if (slot >= 0) {
      return _locationOf(index, static_cast<unsigned>(slot), nullptr, nullptr);
    }
    node_type* previous = nullptr;
    for (node_type* node = bucket._pHead; node != nullptr; previous = node, node = node->_pNext) {
      if (Traits::is_equal(*node->key(), key)) {
        return _locationOf(index, 0, node, previous);
      }
    }
    return at;
  }

  // Adds an absent key: `build(key slot, value slot)` constructs the entry in raw slots (the value slot is
  // null in a set). Creates the first table, and grows the table until the entry finds room.
  template <typename Build>
  location _insertAbsent(std::uint64_t hash, Build&& build) {
    if (_pTable == nullptr) {
      _pTable = _createTable(Constants::bucket_count);
    }
    location at = _tryInsert(hash, build);
    if (!at) {
      at = _insertAfterGrowth(hash, build);
    }
    return at;
  }

  // Removes the entry at `at`, destroying its key and value. Embedded slots stay packed: the chain's first
  // node, or else the last embedded entry, moves into the freed slot.
  void _eraseAt(location at) noexcept {
    bucket_type& bucket = *at._pBucket;
    if (at._pSegmentValue != nullptr) {
      node_type* node = at._pSegmentValue;
      _unlink(bucket, node, at._pPrevSegmentValue);
      bucket._state += state_constants::bs_state_counter;
      _destroy(node->key(), _valueOf(*node));
      _putSegmentValue(node);
    } else {
      const unsigned slot = at._embedIndex;
      _destroy(bucket.key(slot), _valueOf(bucket, slot));
      if (node_type* head = bucket._pHead) {
        _relocate(bucket.key(slot), _valueOf(bucket, slot), head->key(), _valueOf(*head));
        _unlink(bucket, head, nullptr);
        bucket._state += 3 * state_constants::bs_state_counter;
        _putSegmentValue(head);
      } else {
        const unsigned last = _count(bucket) - 1;
        if (slot != last) {
          _relocate(bucket.key(slot), _valueOf(bucket, slot), bucket.key(last), _valueOf(bucket, last));
        }
        bucket._state =
            last == 0 ? 0 : bucket._state - state_constants::bs_state_embed_counter + state_constants::bs_state_counter;
      }
    }
    --_size;
  }

  // The first entry, in iteration order.
  template <typename Iterator>
  void _beginImpl(Iterator& it) const noexcept {
    if (_pTable == nullptr || _size == 0) {
      it = Iterator();
      return;
    }
    if (_count(_pTable->_pBucket[0]) != 0) {
      it._bucketIndex = 0;
      return;
    }
    _bucketAdvance(it);
  }

  // Steps to the next entry: the bucket's later embedded slots, then its chain from the head, then the
  // next bucket that holds entries.
  template <typename Iterator>
  void _advanceImpl(Iterator& it) const noexcept {
    const bucket_type& bucket = _pTable->_pBucket[it._bucketIndex];
    if (it._pSegmentValue != nullptr) {
      it._pPrevSegmentValue = it._pSegmentValue;
      it._pSegmentValue = it._pSegmentValue->_pNext;
    } else if (it._embedIndex + 1 < _count(bucket)) {
      ++it._embedIndex;
      return;
    } else {
      it._embedIndex = 0;
      it._pSegmentValue = bucket._pHead;
      it._pPrevSegmentValue = nullptr;
    }
    if (it._pSegmentValue == nullptr) {
      _bucketAdvance(it);
    }
  }

  location _locationOf(std::uint64_t bucketIndex, unsigned embedIndex, node_type* node,
                       node_type* previous) const noexcept {
    location at;
    at._pBucket = &_pTable->_pBucket[bucketIndex];
    at._bucketIndex = bucketIndex;
    at._embedIndex = embedIndex;
    at._pSegmentValue = node;
    at._pPrevSegmentValue = previous;
    return at;
  }

  // Points `it` at the entry at `at`; the caller sets the iterator's container.
  template <typename Iterator>
  static void _pointAt(Iterator& it, const location& at) noexcept {
    it._bucketIndex = at._bucketIndex;
    it._embedIndex = at._embedIndex;
    it._pSegmentValue = at._pSegmentValue;
    it._pPrevSegmentValue = at._pPrevSegmentValue;
  }

  static auto* _valueAt(const location& at) noexcept {
    return at._pSegmentValue != nullptr ? _valueOf(*at._pSegmentValue) : _valueOf(*at._pBucket, at._embedIndex);
  }

  // Builds an entry in raw slots from a key and, for a map, a value (the value pointer is ignored in a
  // set). A value that fails to copy leaves nothing built.
  template <typename ValuePtr, typename Source>
  static void _constructEntry(key_type* keySlot, ValuePtr valueSlot, const key_type& key, const Source* value) {
    Traits::construct_key(keySlot, key);
    if constexpr (Layout::kHasValue) {
      using value_type = typename Layout::mapped_type;
      try {
        ::new (static_cast<void*>(valueSlot)) value_type(*value);
      } catch (...) {
        Traits::destruct_key(*keySlot);
        throw;
      }
    }
  }

  // Marks a change of the entry at `at` in its bucket's counter.
  static void _countChange(const location& at) noexcept { at._pBucket->_state += state_constants::bs_state_counter; }

  atomic_ref_count _refs;
  table_data* _pTable = nullptr;
  std::uint64_t _memoryByteCount = 0;
  std::uint64_t _capacity = 0;
  std::uint64_t _size = 0;

 private:
  static constexpr bool kTrivialEntries =
      std::is_trivially_destructible_v<key_type> &&
      (!Layout::kHasValue ||
       std::is_trivially_destructible_v<std::conditional_t<Layout::kHasValue, typename Layout::mapped_type, int>>);

  static unsigned _count(const bucket_type& bucket) noexcept {
    return bucket._state & state_constants::bs_state_embed_count_mask;
  }

  static std::uint32_t _activeBit(unsigned slot) noexcept {
    return static_cast<std::uint32_t>(state_constants::bs_state_embed_active_bit) << slot;
  }

  // The embedded slot holding key, or -1. Integer keys are compared in every embedded slot at once (slots
  // past the count hold zero or stale integers and are masked out), sparing a branch per slot.
  static int _matchEmbedded(bucket_type& bucket, const key_type& key, unsigned count) noexcept {
    if constexpr (std::is_integral_v<key_type>) {
      unsigned match = 0;
#pragma GCC unroll 4
      for (unsigned slot = 0; slot < kEmbedCount; ++slot) {
        match |= static_cast<unsigned>(Traits::is_equal(*bucket.key(slot), key)) << slot;
      }
      match &= (1U << count) - 1;
      return match != 0 ? std::countr_zero(match) : -1;
    } else {
      for (unsigned slot = 0; slot < count; ++slot) {
        if (Traits::is_equal(*bucket.key(slot), key)) {
          return static_cast<int>(slot);
        }
      }
      return -1;
    }
  }

  static auto* _valueOf(bucket_type& bucket, unsigned slot) noexcept {
    if constexpr (Layout::kHasValue) {
      return bucket.value(slot);
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  static auto* _valueOf(node_type& node) noexcept {
    if constexpr (Layout::kHasValue) {
      return node.value();
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  template <typename ValuePtr>
  static void _destroy(key_type* key, ValuePtr value) noexcept {
    Traits::destruct_key(*key);
    if constexpr (Layout::kHasValue) {
      using value_type = typename Layout::mapped_type;
      value->~value_type();
    }
  }

  // Moves an entry into raw slots and destroys the source.
  template <typename ValuePtr>
  static void _relocate(key_type* toKey, ValuePtr toValue, key_type* fromKey, ValuePtr fromValue) noexcept {
    ::new (static_cast<void*>(toKey)) key_type(std::move(*fromKey));
    if constexpr (Layout::kHasValue) {
      using value_type = typename Layout::mapped_type;
      ::new (static_cast<void*>(toValue)) value_type(std::move(*fromValue));
    }
    _destroy(fromKey, fromValue);
  }

  static void _unlink(bucket_type& bucket, node_type* node, node_type* previous) noexcept {
    if (previous != nullptr) {
      previous->_pNext = node->_pNext;
    } else {
      bucket._pHead = node->_pNext;
    }
    if (bucket._pHead == nullptr) {
      bucket._state &= ~static_cast<std::uint32_t>(state_constants::bs_state_list_active_bit);
    }
  }

  // Takes room for a new entry in its bucket of `table`: the next embedded slot while there is one, else
  // a chain node pushed at the head of the chain. `build` constructs the entry there. No location when
  // the pool is exhausted. The caller counts the entry and its change.
  template <typename Build>
  static bool _place(table_data* table, std::uint64_t hash, Build&& build, location* at = nullptr) {
    const std::uint64_t index = hash & table->_bucketMask;
    bucket_type& bucket = table->_pBucket[index];
    const unsigned count = _count(bucket);
    if (count < kEmbedCount) {
      build(bucket.key(count), _valueOf(bucket, count));
      bucket._state = (bucket._state | _activeBit(count)) + state_constants::bs_state_embed_counter;
      if (at != nullptr) {
        *at = _locationIn(table, index, count, nullptr);
      }
      return true;
    }
    node_type* node = _getSegmentValue(table, hash);
    if (node == nullptr) {
      return false;
    }
    try {
      build(node->key(), _valueOf(*node));
    } catch (...) {
      _putSegmentValue(node);
      throw;
    }
    node->_pNext = bucket._pHead;
    bucket._pHead = node;
    bucket._state |= state_constants::bs_state_list_active_bit;
    if (at != nullptr) {
      *at = _locationIn(table, index, 0, node);
    }
    return true;
  }

  // As _place, for growth and copies, whose new table always has room.
  template <typename Build>
  static void _placeSure(table_data* table, std::uint64_t hash, Build&& build) {
    if (!_place(table, hash, build)) {
      hash_table_memory::brokenInvariant("hash table rebuild found no free chain node");
    }
  }

  static location _locationIn(table_data* table, std::uint64_t index, unsigned slot, node_type* node) noexcept {
    location at;
    at._pBucket = &table->_pBucket[index];
    at._bucketIndex = index;
    at._embedIndex = slot;
    at._pSegmentValue = node;
    return at;
  }

  template <typename Build>
  location _tryInsert(std::uint64_t hash, Build& build) {
    location at;
    if (_place(_pTable, hash, build, &at)) {
      at._pBucket->_state += state_constants::bs_state_counter;
      ++_size;
    }
    return at;
  }

  // The pool is exhausted: build the entry aside (its source may live in the table about to be
  // replaced), then grow until it finds room.
  template <typename Build>
  location _insertAfterGrowth(std::uint64_t hash, Build& build) {
    using value_type = std::conditional_t<Layout::kHasValue, typename Layout::mapped_type, char>;
    raw_slot<key_type> key;
    raw_slot<value_type> value;
    build(key.get(), _valueOf(key.get(), value.get()));
    auto moveIn = [&key, &value](key_type* toKey, auto* toValue) {
      _relocate(toKey, toValue, key.get(), _valueOf(key.get(), value.get()));
    };
    location at;
    do {
      _expand(Constants::bucket_count_expand_factor * _pTable->_bucketCount);
      at = _tryInsert(hash, moveIn);
    } while (!at);
    return at;
  }

  // The value place beside a key built aside: the value itself for a map, null for a set.
  template <typename Value>
  static auto* _valueOf(key_type*, Value* value) noexcept {
    if constexpr (Layout::kHasValue) {
      return value;
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  // Calls visit(key, value) for every entry, bucket by bucket in index order: the embedded slots below
  // the count whose active bit is set, then the chain from its head. visit may move the entry away.
  template <typename Visit>
  static void _visitEntries(table_data* table, Visit&& visit) {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket_type& bucket = table->_pBucket[i];
      const unsigned count = _count(bucket);
      for (unsigned slot = 0; slot < count; ++slot) {
        if (bucket._state & _activeBit(slot)) {
          visit(bucket.key(slot), _valueOf(bucket, slot));
        }
      }
      for (node_type* node = bucket._pHead; node != nullptr;) {
        node_type* next = node->_pNext;
        visit(node->key(), _valueOf(*node));
        node = next;
      }
    }
  }

  // Copies every entry of `from` into the bucket of the same index of `to`, a new table of the same
  // bucket count: no duplicate checks and no change counted.
  static void _copy(table_data* from, table_data* to) {
    _visitEntries(from, [to](key_type* key, auto* value) {
      _placeSure(to, _hashOf(*key),
                 [key, value](key_type* toKey, auto* toValue) { _constructEntry(toKey, toValue, *key, value); });
    });
  }

  // Destroys every entry and frees the table: the state of a new container.
  void _release() noexcept {
    if (_pTable != nullptr) {
      _freeTable(_pTable);
      _pTable = nullptr;
    }
    _memoryByteCount = 0;
    _capacity = 0;
    _size = 0;
  }

  void _takeTable(hash_table& other) noexcept {
    _pTable = std::exchange(other._pTable, nullptr);
    _memoryByteCount = std::exchange(other._memoryByteCount, 0);
    _capacity = std::exchange(other._capacity, 0);
    _size = std::exchange(other._size, 0);
  }

  void _swapTable(hash_table& other) noexcept {
    std::swap(_pTable, other._pTable);
    std::swap(_memoryByteCount, other._memoryByteCount);
    std::swap(_capacity, other._capacity);
    std::swap(_size, other._size);
  }
};

}  // namespace bex::base::hash_detail
