#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/base/hash_table_memory.h"
#include "toolkit/util/base/node_blocks.h"
#include "toolkit/util/base/raw_slot.h"

// The engine shared by `bex::base::hash_map` and `bex::base::hash_set`; include those headers instead.

namespace bex::base {

// BucketCount: buckets of the first table, and the size `clear` keeps. ExpandFactor: growth of the bucket
// count when the overflow pool runs out. MaxSegmentCount: 0, no limit on the overflow pool.
template <unsigned long BucketCount, unsigned long ExpandFactor = 2, unsigned long MaxSegmentCount = 0>
struct hash_map_constants {
  static_assert(std::has_single_bit(BucketCount), "the bucket count is a power of two");
  static_assert(ExpandFactor >= 2 && std::has_single_bit(ExpandFactor), "growth multiplies by a power of two");
  static_assert(MaxSegmentCount == 0, "the overflow pool has no limit");

  static constexpr unsigned long kBucketCount = BucketCount;
  static constexpr unsigned long kExpandFactor = ExpandFactor;
  static constexpr unsigned long kMaxSegmentCount = MaxSegmentCount;
};

template <unsigned long BucketCount, unsigned long ExpandFactor = 2, unsigned long MaxSegmentCount = 0>
using hash_set_constants = hash_map_constants<BucketCount, ExpandFactor, MaxSegmentCount>;

// Where tables come from: one zero-filled, page-rounded block of the toolkit's 128-byte aligned heap, however
// large. The parameters (false, 65536) are those of every instance and choose exactly that.
template <bool UseMapping = false, unsigned long MappingThreshold = 65536>
struct hash_map_allocator {
  static_assert(!UseMapping, "hash tables always come from the aligned heap");

  static void* allocate(unsigned long byteCount) { return hash_table_memory::allocate(byteCount); }
  static void deallocate(void* table) noexcept { hash_table_memory::deallocate(table); }
};

template <bool UseMapping = false, unsigned long MappingThreshold = 65536>
using hash_set_allocator = hash_map_allocator<UseMapping, MappingThreshold>;

namespace hash_detail {

inline constexpr unsigned kInlineSlots = 3;
inline constexpr unsigned kSegmentNodes = 10;

// Entries of a map: key and value. Bucket state: bits 0-2 inline count, bit 3 + i slot i used, bit 7 chained.
template <typename Key, typename Value>
struct map_layout {
  using key_type = Key;
  using mapped_type = Value;
  static constexpr bool kHasValue = true;
  static constexpr std::uint32_t kCountMask = 0x7;
  static constexpr unsigned kUsedShift = 3;
  static constexpr std::uint32_t kChained = 1U << 7;

  struct node {
    node* _pNext;
    raw_slot<Key> _key;
    raw_slot<Value> _value;

    Key* key() noexcept { return _key.get(); }
    Value* value() noexcept { return _value.get(); }
  };

  struct alignas(64) bucket {
    std::uint32_t _state;
    node* _pHead;
    raw_slot<Key> _key[kInlineSlots];
    raw_slot<Value> _value[kInlineSlots];

    Key* key(unsigned slot) noexcept { return _key[slot].get(); }
    Value* value(unsigned slot) noexcept { return _value[slot].get(); }
  };
};

// Entries of a set: the key, beside a hash place that integer keys leave at zero. Bucket state: bits 0-5
// inline count, bit 6 + i slot i used, bit 12 chained.
template <typename Key>
struct set_layout {
  using key_type = Key;
  using mapped_type = void;
  static constexpr bool kHasValue = false;
  static constexpr std::uint32_t kCountMask = 0x3F;
  static constexpr unsigned kUsedShift = 6;
  static constexpr std::uint32_t kChained = 1U << 12;

  struct node {
    node* _pNext;
    std::uint64_t _hash;
    raw_slot<Key> _key;

    Key* key() noexcept { return _key.get(); }
  };

  struct alignas(64) bucket {
    std::uint32_t _state;
    node* _pHead;
    std::uint64_t _hash[kInlineSlots];
    raw_slot<Key> _key[kInlineSlots];

    Key* key(unsigned slot) noexcept { return _key[slot].get(); }
  };
};

// The single-threaded hash table: a power-of-two array of cache-line buckets holding up to three entries
// each, followed in the same allocation by a pool of overflow nodes cut into segments of ten. The table
// grows (by ExpandFactor) only when an entry needs an overflow node and the whole pool is in use.
template <typename Layout, typename KeyTraits, typename Allocator, typename Constants>
class hash_table {
 public:
  using key_type = typename Layout::key_type;
  using node_type = typename Layout::node;
  using bucket_type = typename Layout::bucket;
  using atomic_ref_count = bex::atomic<unsigned long>;

  struct segment_type {
    std::uint32_t _lock;  // unused by these single-threaded tables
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
  std::uint64_t capacity() const noexcept { return _capacity; }
  std::uint64_t memoryByteCount() const noexcept { return _memoryByteCount; }
  std::uint64_t bucket_count() const noexcept { return _pTable != nullptr ? _pTable->_bucketCount : 0; }

  // The count that lets a table itself be shared through `bex::intrusive_pointer`.
  void ref() noexcept { _refs.increment(); }
  unsigned long unref() noexcept { return _refs.decrement_and_fetch(); }
  unsigned long refs() const noexcept { return _refs.load(); }

  // Removes the entry of key, destroying its key (and a map's value); the number removed (0 or 1).
  std::uint64_t erase(const key_type& key) noexcept {
    const location at = _find(key);
    if (!at) {
      return 0;
    }
    _eraseAt(at);
    return 1;
  }

  // Removes every entry. A table of the first size stays, with its pool rebuilt; a grown one is released.
  void clear() noexcept {
    if (_pTable == nullptr) {
      return;
    }
    _destroyEntries(_pTable);
    if (_pTable->_bucketCount == Constants::kBucketCount) {
      _linkFreeLists(_pTable);
      _size = 0;
      return;
    }
    _freeTable();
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

  // Segments and size of a table for n requested buckets (raised to at least 8).
  static std::uint64_t segmentCountFor(std::uint64_t buckets) noexcept { return buckets < 2048 ? 8 : buckets / 128; }
  static std::uint64_t capacityFor(std::uint64_t buckets) noexcept {
    return kInlineSlots * buckets + kSegmentNodes * segmentCountFor(buckets);
  }
  static std::uint64_t byteCountFor(std::uint64_t buckets) noexcept {
    return hash_table_memory::pageRound(sizeof(table_data) + buckets * kBucketSize +
                                        (segmentCountFor(buckets) + 1) * kSegmentSize);
  }

  // Allocates and lays out an empty table for n buckets and records its size and capacity in this
  // container; the caller installs it.
  table_data* _createTable(std::uint64_t n) {
    n = n < 8 ? 8 : std::bit_ceil(n);
    const std::uint64_t segments = segmentCountFor(n);
    const std::uint64_t bytes = byteCountFor(n);
    auto* table = static_cast<table_data*>(Allocator::allocate(bytes));
    std::memset(static_cast<void*>(table), 0, bytes);
    _memoryByteCount = bytes;
    _capacity = capacityFor(n);

    table->_bucketMask = n - 1;
    table->_bucketCount = n;
    table->_segmentCount = segments;
    table->_memoryByteCount = bytes;
    table->_pBucket = reinterpret_cast<bucket_type*>(table + 1);
    table->_pSegment = node_blocks::firstBlockAfter<segment_type>(table->_pBucket + n);
    _linkFreeLists(table);
    return table;
  }

  // Replaces the table by one of n buckets holding the same entries, which move without copies. A table
  // never shrinks here: n is raised to the current bucket count, so the new count is a multiple of the
  // old one and every entry finds room.
  void _expand(std::uint64_t n) {
    table_data* old = _pTable;
    table_data* table = _createTable(old != nullptr && n < old->_bucketCount ? old->_bucketCount : n);
    if (old != nullptr) {
      for (std::uint64_t i = 0; i < old->_bucketCount; ++i) {
        bucket_type& from = old->_pBucket[i];
        const unsigned count = _count(from);
        for (unsigned slot = 0; slot < count; ++slot) {
          _relocateInto(table, from.key(slot), _valueOf(from, slot));
        }
        for (node_type* node = from._pHead; node != nullptr;) {
          node_type* next = node->_pNext;
          _relocateInto(table, node->key(), _valueOf(*node));
          node = next;
        }
      }
      Allocator::deallocate(old);
    }
    _pTable = table;
  }

 protected:
  // Where an entry lives: inline slot `_embedIndex` of bucket `_bucketIndex`, or overflow node
  // `_pSegmentValue` (with `_pPrevSegmentValue` before it in the chain). `_pBucket` null: no entry.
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

  hash_table(const hash_table& other) {
    if (other._pTable == nullptr) {
      return;
    }
    _pTable = _createTable(other._pTable->_bucketCount);
    other._visit([this](location at) {
      _placeNew(_hashOf(*at.key()), [&at](key_type* key, auto* value) {
        ::new (static_cast<void*>(key)) key_type(*at.key());
        if constexpr (Layout::kHasValue) {
          using value_type = typename Layout::mapped_type;
          ::new (static_cast<void*>(value)) value_type(*_valueAt(at));
        }
      });
    });
  }

  hash_table(hash_table&& other) noexcept { _takeTable(other); }

  ~hash_table() { _release(); }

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

  static std::uint64_t _hashOf(const key_type& key) noexcept { return KeyTraits::hash(key); }

  location _find(const key_type& key) const noexcept { return _find(key, _hashOf(key)); }

  location _find(const key_type& key, std::uint64_t hash) const noexcept {
    location at;
    if (_pTable == nullptr) {
      return at;
    }
    const std::uint64_t index = hash & _pTable->_bucketMask;
    bucket_type& bucket = _pTable->_pBucket[index];
    const unsigned count = _count(bucket);
    const int slot = _matchInline(bucket, key, count);
    if (slot >= 0) {
      at._pBucket = &bucket;
      at._bucketIndex = index;
      at._embedIndex = static_cast<unsigned>(slot);
      return at;
    }
    node_type* previous = nullptr;
    for (node_type* node = bucket._pHead; node != nullptr; previous = node, node = node->_pNext) {
      if (KeyTraits::equal(*node->key(), key)) {
        at._pBucket = &bucket;
        at._bucketIndex = index;
        at._embedIndex = count - 1;
        at._pSegmentValue = node;
        at._pPrevSegmentValue = previous;
        return at;
      }
    }
    return at;
  }

  // Adds an absent key: `build(key slot, value slot)` constructs the entry in raw slots (the value slot is
  // null in a set). Creates the first table, and grows the table until the entry finds room. `build` may
  // read from the current table: growth copies what it needs first.
  template <typename Build>
  location _insertAbsent(std::uint64_t hash, Build&& build) {
    if (_pTable == nullptr) {
      _pTable = _createTable(Constants::kBucketCount);
    }
    location at = _tryPlace(hash, build);
    if (!at) {
      at = _placeAfterGrowth(hash, build);
    }
    return at;
  }

  // Removes the entry at `at`, destroying its key and value. Inline slots stay packed: the newest chain
  // entry, or else the last inline entry, moves into the freed slot.
  void _eraseAt(location at) noexcept {
    bucket_type& bucket = *at._pBucket;
    if (at._pSegmentValue != nullptr) {
      node_type* node = at._pSegmentValue;
      _unlink(bucket, node, at._pPrevSegmentValue);
      _destroy(node->key(), _valueOf(*node));
      _putSegmentValue(node);
    } else {
      const unsigned slot = at._embedIndex;
      _destroy(bucket.key(slot), _valueOf(bucket, slot));
      if (bucket._pHead != nullptr) {
        node_type* head = bucket._pHead;
        _relocate(bucket.key(slot), _valueOf(bucket, slot), head->key(), _valueOf(*head));
        _unlink(bucket, head, nullptr);
        _putSegmentValue(head);
      } else {
        const unsigned last = _count(bucket) - 1;
        if (slot != last) {
          _relocate(bucket.key(slot), _valueOf(bucket, slot), bucket.key(last), _valueOf(bucket, last));
        }
        if (last == 0) {
          bucket._state = 0;
        } else {
          bucket._state -= 1;
        }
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

  // Steps to the next entry: the bucket's later inline slots, then its chain from the newest node, then
  // the next bucket that holds entries.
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

  static unsigned _count(const bucket_type& bucket) noexcept { return bucket._state & Layout::kCountMask; }

  // The inline slot holding key, or -1. Integer keys are compared in all three slots at once (slots past
  // the count hold zero or stale integers and are masked out), sparing a branch per slot.
  static int _matchInline(bucket_type& bucket, const key_type& key, unsigned count) noexcept {
    if constexpr (std::is_integral_v<key_type>) {
      unsigned match = static_cast<unsigned>(KeyTraits::equal(*bucket.key(0), key)) |
                       static_cast<unsigned>(KeyTraits::equal(*bucket.key(1), key)) << 1 |
                       static_cast<unsigned>(KeyTraits::equal(*bucket.key(2), key)) << 2;
      match &= (1U << count) - 1;
      return match != 0 ? std::countr_zero(match) : -1;
    } else {
      for (unsigned slot = 0; slot < count; ++slot) {
        if (KeyTraits::equal(*bucket.key(slot), key)) {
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
    key->~key_type();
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

  static node_type* _getSegmentValue(table_data* table, std::uint64_t hash) noexcept {
    return node_blocks::takeNode(table->_pSegment, table->_segmentCount, hash);
  }

  static void _putSegmentValue(node_type* node) noexcept { node_blocks::giveBack<segment_type>(node); }

  static void _unlink(bucket_type& bucket, node_type* node, node_type* previous) noexcept {
    if (previous != nullptr) {
      previous->_pNext = node->_pNext;
    } else {
      bucket._pHead = node->_pNext;
    }
    if (bucket._pHead == nullptr) {
      bucket._state &= ~Layout::kChained;
    }
  }

  static void _linkFreeLists(table_data* table) noexcept {
    for (std::uint64_t s = 0; s < table->_segmentCount; ++s) {
      segment_type& segment = table->_pSegment[s];
      node_blocks::linkFreeList(segment._pHead, segment._value);
    }
  }

  // Takes a slot for the entry in its bucket (inline while there is room, else an overflow node) and lets
  // `build` construct it; no location when the pool is exhausted.
  template <typename Build>
  location _tryPlace(std::uint64_t hash, Build& build) {
    table_data* table = _pTable;
    const std::uint64_t index = hash & table->_bucketMask;
    bucket_type& bucket = table->_pBucket[index];
    const unsigned count = _count(bucket);
    if (count < kInlineSlots) {
      build(bucket.key(count), _valueOf(bucket, count));
      bucket._state = (bucket._state + 1) | (1U << (Layout::kUsedShift + count));
      ++_size;
      return _locationOf(index, count, nullptr, nullptr);
    }
    node_type* node = _getSegmentValue(table, hash);
    if (node == nullptr) {
      return location();
    }
    build(node->key(), _valueOf(*node));
    node->_pNext = bucket._pHead;
    bucket._pHead = node;
    bucket._state |= Layout::kChained;
    ++_size;
    return _locationOf(index, count - 1, node, nullptr);
  }

  // The pool is exhausted: build the entry aside (its source may live in the table about to be replaced),
  // then grow until it finds room.
  template <typename Build>
  location _placeAfterGrowth(std::uint64_t hash, Build& build) {
    alignas(key_type) unsigned char keyBytes[sizeof(key_type)];
    using value_type = std::conditional_t<Layout::kHasValue, typename Layout::mapped_type, char>;
    alignas(value_type) unsigned char valueBytes[sizeof(value_type)];
    auto* key = reinterpret_cast<key_type*>(keyBytes);
    auto* value = reinterpret_cast<value_type*>(valueBytes);
    if constexpr (Layout::kHasValue) {
      build(key, value);
    } else {
      build(key, static_cast<void*>(nullptr));
    }
    auto moveIn = [key, value](key_type* toKey, auto* toValue) {
      ::new (static_cast<void*>(toKey)) key_type(std::move(*key));
      if constexpr (Layout::kHasValue) {
        ::new (static_cast<void*>(toValue)) value_type(std::move(*value));
      }
    };
    location at;
    do {
      _expand(Constants::kExpandFactor * _pTable->_bucketCount);
      at = _tryPlace(hash, moveIn);
    } while (!at);
    if constexpr (Layout::kHasValue) {
      _destroy(key, value);
    } else {
      _destroy(key, static_cast<void*>(nullptr));
    }
    return at;
  }

  // Carries one entry into a new table during growth. The new bucket count is a multiple of the old one,
  // so every old bucket feeds its entries to new buckets of its own, inline entries first; the pool of
  // the larger table always has room.
  template <typename ValuePtr>
  void _relocateInto(table_data* table, key_type* key, ValuePtr value) noexcept {
    const std::uint64_t hash = _hashOf(*key);
    bucket_type& bucket = table->_pBucket[hash & table->_bucketMask];
    const unsigned count = _count(bucket);
    if (count < kInlineSlots) {
      _relocate(bucket.key(count), _valueOf(bucket, count), key, value);
      bucket._state = (bucket._state + 1) | (1U << (Layout::kUsedShift + count));
      return;
    }
    node_type* node = _getSegmentValue(table, hash);
    _relocate(node->key(), _valueOf(*node), key, value);
    node->_pNext = bucket._pHead;
    bucket._pHead = node;
    bucket._state |= Layout::kChained;
  }

  // Destroys every live entry and empties the buckets; overflow nodes in use are found through the
  // segments (free nodes carry a marker) rather than by walking the chains. The free lists are left
  // broken: the caller relinks or frees the table.
  static void _destroyEntries(table_data* table) noexcept {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket_type& bucket = table->_pBucket[i];
      if (bucket._state == 0) {
        continue;
      }
      if constexpr (!kTrivialEntries) {
        const unsigned count = _count(bucket);
        for (unsigned slot = 0; slot < count; ++slot) {
          _destroy(bucket.key(slot), _valueOf(bucket, slot));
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

  template <typename Visit>
  void _visit(Visit&& visit) const {
    for (std::uint64_t i = 0; i < _pTable->_bucketCount; ++i) {
      bucket_type& bucket = _pTable->_pBucket[i];
      const unsigned count = _count(bucket);
      for (unsigned slot = 0; slot < count; ++slot) {
        visit(_locationOf(i, slot, nullptr, nullptr));
      }
      node_type* previous = nullptr;
      for (node_type* node = bucket._pHead; node != nullptr; previous = node, node = node->_pNext) {
        visit(_locationOf(i, count - 1, node, previous));
      }
    }
  }

  // Destroys every entry and frees the table: the state of a new container.
  void _release() noexcept {
    if (_pTable == nullptr) {
      return;
    }
    if constexpr (!kTrivialEntries) {
      _destroyEntries(_pTable);
    }
    _freeTable();
  }

  void _freeTable() noexcept {
    Allocator::deallocate(_pTable);
    _pTable = nullptr;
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

  // Copy construction places entries without a duplicate check into a table of the source's size, which
  // always has room for them.
  template <typename Build>
  void _placeNew(std::uint64_t hash, Build&& build) {
    _tryPlace(hash, build);
  }
};

}  // namespace hash_detail
}  // namespace bex::base
