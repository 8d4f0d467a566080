#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "toolkit/util/base/hash_table_memory.h"
#include "toolkit/util/base/hybrid_hash_traits.h"
#include "toolkit/util/base/node_blocks.h"
#include "toolkit/util/base/raw_slot.h"

// The engine shared by `bex::base::hybrid_hash_map` and `bex::base::hybrid_hash_set`; include those
// headers instead.

namespace bex::base::hybrid_detail {

struct no_value {};

// The whole container is one 64-bit word, `_pTable`:
// - below 4: no table, no storage (construction and `clear` store 1, assignment from an empty container 3);
// - low bits 01, 10, 11: a small open-addressed table of up to 64 slots with a header of four 16-, 32- or
//   64-bit fields (capacity, count, occupied mask, deleted mask), at the word with those bits cleared;
// - low bits 00 (4 or more): the large form, a table of cache-line buckets with a few entries in place
//   and chain nodes from segments in the same block, at the word itself (128-byte aligned).
// Value is void for a set. Keys and values are constructed when stored, moved without copies when a
// small table is resized or a large one rebuilt, copied once when a small table turns into the large form
// (so that a failed attempt leaves it untouched), and destroyed when erased or when the storage goes.
template <typename Key, typename Value, typename KeyTraits, typename Allocator, typename ImplTraits, typename Constants>
class hybrid_table {
 public:
  using key_type = Key;
  static constexpr bool kHasValue = !std::is_void_v<Value>;
  using stored_value = std::conditional_t<kHasValue, Value, no_value>;
  // What insert receives as a value: the value itself for a map, nothing for a set.
  using value_argument = std::conditional_t<kHasValue, Value, char>;

  static constexpr unsigned kEmbedCount = ImplTraits::kInlineEntries;
  static constexpr unsigned kSegmentNodes = ImplTraits::kBlockNodes;
  static constexpr unsigned long kFirstLargeBucketCount = ImplTraits::kFirstLargeBucketCount;
  static constexpr unsigned long kSmallLimit = 64;
  static constexpr std::uint64_t kNoTable = 1;
  static constexpr std::uint64_t kNoTableAfterCopy = 3;

  using value_slot = std::conditional_t<kHasValue, raw_slot<stored_value>, no_value>;
  using embedded_values = std::conditional_t<kHasValue, raw_slot<stored_value>[kEmbedCount], no_value>;

  struct small_slot {
    raw_slot<Key> _key;
    [[no_unique_address]] value_slot _value;
  };
  static_assert(alignof(small_slot) <= 8, "small slots follow an 8-byte header");

  // A small table: the header, then `_capacity` slots. A slot is live while its `_occupied` bit is set,
  // deleted while only its `_deleted` bit is set, and free otherwise.
  template <typename W>
  struct small_table_t {
    W _capacity;
    W _count;
    W _occupied;
    W _deleted;

    small_slot* slots() noexcept { return reinterpret_cast<small_slot*>(this + 1); }

    // Inserts into a table holding fewer live entries than slots: the entry takes the first deleted slot
    // on its probe path, else the free slot that ended the probe, and `slot` receives its index. False,
    // with `slot` untouched, when the key is present.
    bool insert(const Key& key, std::uint64_t hash, const value_argument* value, unsigned& slot);

    // The slot of key, or -1.
    long find(const Key& key, std::uint64_t hash) noexcept;
  };

  struct segment_value_type {
    segment_value_type* _pNext;
    raw_slot<Key> _key;
    [[no_unique_address]] value_slot _value;
  };

  // `_state`: bits 0-5 embedded count, bit 6 + i embedded slot i filled, bit 16 chained.
  struct alignas(64) bucket_type {
    std::uint64_t _state;
    segment_value_type* _pHead;
    raw_slot<Key> _key[kEmbedCount];
    [[no_unique_address]] embedded_values _value;
  };

  // The free list's head, a spare word that keeps nodes on 16-byte offsets, the nodes.
  struct segment_type {
    segment_value_type* _pHead;
    std::uint64_t _spare;
    segment_value_type _value[kSegmentNodes];
  };

  struct alignas(64) large_table_t {
    std::uint64_t _bucketMask;
    std::uint64_t _bucketCount;
    std::uint64_t _segmentCount;
    std::uint64_t _memoryByteCount;
    std::uint64_t _size;
    bucket_type* _pBucket;
    segment_type* _pSegment;
  };
  static_assert(sizeof(large_table_t) == 64);

  static constexpr std::uint64_t kCountMask = 0x3F;
  static constexpr unsigned kFilledShift = 6;
  static constexpr std::uint64_t kChained = 1UL << 16;

  // The position `find` gives: the container, then for a small table its first slot, the slot index, one
  // past its highest live slot and its occupied mask at the time of the lookup; for the large form the
  // chain node (null for an embedded entry), the bucket index and the embedded slot. All zero: the end.
  class iterator {
   public:
    iterator() noexcept = default;

    const Key& key() const noexcept { return *_entryKey(); }
    stored_value& value() const noexcept requires kHasValue {
      if (_pSmallEntry != nullptr) {
        return *_pSmallEntry[_index]._value.get();
      }
      if (_pSegmentValue != nullptr) {
        return *_pSegmentValue->_value.get();
      }
      return *_bucket()._value[_embedIndex].get();
    }

    friend bool operator==(const iterator&, const iterator&) noexcept = default;

   private:
    friend class hybrid_table;

    Key* _entryKey() const noexcept {
      if (_pSmallEntry != nullptr) {
        return _pSmallEntry[_index]._key.get();
      }
      if (_pSegmentValue != nullptr) {
        return _pSegmentValue->_key.get();
      }
      return _bucket()._key[_embedIndex].get();
    }
    bucket_type& _bucket() const noexcept { return _large(_pHashMap->_pTable)->_pBucket[_index]; }

    const hybrid_table* _pHashMap = nullptr;
    small_slot* _pSmallEntry = nullptr;
    segment_value_type* _pSegmentValue = nullptr;
    std::uint64_t _index = 0;
    std::uint64_t _end = 0;
    std::uint64_t _occupied = 0;
    std::uint64_t _embedIndex = 0;
  };

  hybrid_table() noexcept = default;

  hybrid_table(const hybrid_table& other) { _assign(other); }

  hybrid_table(hybrid_table&& other) noexcept : _pTable(std::exchange(other._pTable, kNoTable)) {}

  ~hybrid_table() { _destroy(_pTable); }

  hybrid_table& operator=(const hybrid_table& other) {
    _assign(other);
    return *this;
  }

  hybrid_table& operator=(hybrid_table&& other) noexcept {
    if (this != &other) {
      _destroy(_pTable);
      _pTable = std::exchange(other._pTable, kNoTable);
    }
    return *this;
  }

  std::uint64_t size() const noexcept {
    if (_isEmpty(_pTable)) {
      return 0;
    }
    if (_isLarge(_pTable)) {
      return _large(_pTable)->_size;
    }
    return _withSmall(_pTable, [](auto* table) -> std::uint64_t { return table->_count; });
  }
  bool empty() const noexcept { return size() == 0; }

  bool contains(const Key& key) const noexcept {
    if (_isEmpty(_pTable)) {
      return false;
    }
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isLarge(_pTable)) {
      large_table_t* table = _large(_pTable);
      return _findLarge(table->_pBucket[hash & table->_bucketMask], key).found;
    }
    return _withSmall(_pTable, [&](auto* table) { return table->find(key, hash) >= 0; });
  }

  // The entry of key, or the end iterator.
  iterator find(const Key& key) const noexcept {
    iterator it;
    if (_isEmpty(_pTable)) {
      return it;
    }
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isLarge(_pTable)) {
      large_table_t* table = _large(_pTable);
      const std::uint64_t index = hash & table->_bucketMask;
      const hit at = _findLarge(table->_pBucket[index], key);
      if (at.found) {
        it._pHashMap = this;
        it._pSegmentValue = at.node;
        it._index = index;
        it._embedIndex = at.node != nullptr ? 0 : at.slot;
      }
      return it;
    }
    _withSmall(_pTable, [&](auto* table) {
      const long slot = table->find(key, hash);
      if (slot >= 0) {
        it._pHashMap = this;
        it._pSmallEntry = table->slots();
        it._index = static_cast<std::uint64_t>(slot);
        it._occupied = table->_occupied;
        it._end = 64 - static_cast<std::uint64_t>(std::countl_zero(it._occupied));
      }
    });
    return it;
  }

  iterator end() const noexcept { return iterator(); }

  // Removes the entry of key, destroying its key and value: 1, or 0 when absent. No memory is freed and
  // the form stays.
  std::uint64_t erase(const Key& key) noexcept {
    if (_isEmpty(_pTable)) {
      return 0;
    }
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isLarge(_pTable)) {
      return _eraseLarge(_large(_pTable), key, hash);
    }
    return _withSmall(_pTable, [&](auto* table) -> std::uint64_t { return _eraseSmall(table, key, hash); });
  }

  // Releases every key and value and the storage; the word becomes 1. An empty container stays as it is.
  void clear() noexcept {
    if (_isEmpty(_pTable)) {
      return;
    }
    _destroy(_pTable);
    _pTable = kNoTable;
  }

  // Makes room for n entries, never shrinking: with g the smallest power of two not below n, a container
  // without a table gets the first table of an initial size of g, a smaller small table is rebuilt at g
  // slots (up to 64) or as the large form of g buckets, and a large table with fewer buckets is rebuilt
  // with g. n of 0 or 1 does nothing.
  void reserve(std::uint64_t n) {
    if (n <= 1) {
      return;
    }
    const std::uint64_t g = std::bit_ceil(n);
    if (_isEmpty(_pTable)) {
      _pTable = _firstTable(g);
    } else if (_isLarge(_pTable)) {
      if (_large(_pTable)->_bucketCount < g) {
        _rebuildLarge(g);
      }
    } else if (_smallCapacity() < g) {
      if (g <= kSmallLimit) {
        _resizeSmall(g);
      } else {
        _convertToLarge(g);
      }
    }
  }

  // Diagnostics: the raw word, and the geometry of the current form.
  std::uint64_t handle() const noexcept { return _pTable; }
  bool isLarge() const noexcept { return _isLarge(_pTable); }
  // Slots of the small table or buckets of the large one; 0 without a table.
  std::uint64_t tableCapacity() const noexcept {
    if (_isEmpty(_pTable)) {
      return 0;
    }
    return _isLarge(_pTable) ? _large(_pTable)->_bucketCount : _smallCapacity();
  }
  std::uint64_t segmentCount() const noexcept { return _isLarge(_pTable) ? _large(_pTable)->_segmentCount : 0; }
  // Bytes of the current table block; 0 without a table.
  std::uint64_t memoryByteCount() const noexcept {
    if (_isEmpty(_pTable)) {
      return 0;
    }
    if (_isLarge(_pTable)) {
      return _large(_pTable)->_memoryByteCount;
    }
    return _withSmall(_pTable, [](auto* table) -> std::uint64_t { return _smallByteCount(table); });
  }

  // Visits every entry: a small table in slot order, a large table bucket by bucket (embedded entries in
  // slot order, then the chain from its head). visit(key) for a set, visit(key, value&) for a map.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    if (_isEmpty(_pTable)) {
      return;
    }
    if (_isLarge(_pTable)) {
      _forEachLarge(_large(_pTable), [&visit](Key* key, auto* value) { _call(visit, key, value); });
      return;
    }
    _withSmall(_pTable, [&visit](auto* table) {
      _forEachSmall(table, [&visit](small_slot& slot) { _call(visit, slot._key.get(), _valueOf(slot)); });
    });
  }

 protected:
  // Insertion: a full small table grows before the key is looked for (so inserting a present key into a
  // full table still grows it). Key and value are set aside first when a table they may live in is about
  // to be replaced.
  bool _insertImpl(const Key& key, const value_argument& value) {
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isEmpty(_pTable)) {
      _pTable = _firstTable(Constants::kInitialCapacity);
    } else if (!_isLarge(_pTable) && _smallIsFull()) {
      const Key keyAside(key);
      const value_argument valueAside(value);
      _growFullSmall();
      return _insertGrown(keyAside, hash, valueAside);
    }
    return _insertGrown(key, hash, value);
  }

  // Insert-if-absent into the large form. A table without a free chain node is rebuilt with twice the
  // buckets until the entry finds room.
  bool _insert(const Key& key, std::uint64_t hash, const value_argument& value) {
    large_table_t* table = _large(_pTable);
    if (_findLarge(table->_pBucket[hash & table->_bucketMask], key).found) {
      return false;
    }
    if (_place(table, hash, _copyFrom(key, value))) {
      ++table->_size;
      return true;
    }
    const Key keyAside(key);
    const value_argument valueAside(value);
    do {
      _rebuildLarge(2 * table->_bucketCount);
      table = _large(_pTable);
    } while (!_place(table, hash, _copyFrom(keyAside, valueAside)));
    ++table->_size;
    return true;
  }

  // Replaces the small table (or nothing) by a small table of n slots (a power of two, at most 64);
  // entries move without copies and deleted slots are not carried over.
  void _resizeSmall(std::uint64_t n) {
    const std::uint64_t word = _makeSmall(n);
    if (!_isEmpty(_pTable)) {
      _rehashSmall(_pTable, word, [](small_slot& to, small_slot& from) { _relocate(to, from); });
      Allocator::deallocateSmall(_smallAddress(_pTable));
    }
    _pTable = word;
  }

  // Places every live entry of the small table `from` into the fresh small table `to`, each at the first
  // slot from its home whose `_occupied` bit is clear; `carry(to slot, from slot)` builds the entry there.
  template <typename Carry>
  static void _rehashSmall(std::uint64_t from, std::uint64_t to, Carry&& carry) {
    _withSmall(from, [&](auto* source) {
      _withSmall(to, [&](auto* target) {
        using W = std::remove_reference_t<decltype(target->_count)>;
        _forEachSmall(source, [&](small_slot& slot) {
          const std::uint64_t mask = target->_capacity - 1;
          std::uint64_t i = KeyTraits::hash(*slot._key.get()) & mask;
          while (target->_occupied & _bit<W>(i)) {
            i = (i + 1) & mask;
          }
          carry(target->slots()[i], slot);
          target->_occupied = static_cast<W>(target->_occupied | _bit<W>(i));
          target->_count = static_cast<W>(target->_count + 1);
        });
      });
    });
  }

  // Allocates and lays out an empty large table for n buckets (a power of two), raised to the form's
  // minimum. With an expected entry count, doubles the buckets (and segments) until the embedded slots
  // and nodes can hold that many.
  static std::uint64_t _createLargeTable(std::uint64_t n, std::uint64_t expected) {
    std::uint64_t bucketsPerSegment;
    std::uint64_t segments;
    if (n < kFirstLargeBucketCount) {
      n = kFirstLargeBucketCount;
      bucketsPerSegment = n / 8;
      segments = 8;
    } else if (n < 2048) {
      bucketsPerSegment = n / 8;
      segments = n / bucketsPerSegment;
    } else {
      bucketsPerSegment = 128;
      segments = n / 128;
    }
    if (expected != 0) {
      while (kEmbedCount * n + kSegmentNodes * segments < expected) {
        n *= 2;
        segments = n / bucketsPerSegment;
      }
    }
    const std::uint64_t length = hash_table_memory::pageRound(sizeof(large_table_t) + sizeof(bucket_type) * n +
                                                              sizeof(segment_type) * (segments + 1));
    auto* table = static_cast<large_table_t*>(Allocator::allocateLarge(length));
    std::memset(static_cast<void*>(table), 0, length);
    table->_bucketMask = n - 1;
    table->_bucketCount = n;
    table->_segmentCount = segments;
    table->_memoryByteCount = length;
    table->_size = 0;
    table->_pBucket = reinterpret_cast<bucket_type*>(table + 1);
    table->_pSegment = node_blocks::firstBlockAfter<segment_type>(table->_pBucket + n);
    for (std::uint64_t s = 0; s < segments; ++s) {
      segment_type& segment = table->_pSegment[s];
      node_blocks::linkFreeList(segment._pHead, segment._value);
    }
    return reinterpret_cast<std::uint64_t>(table);
  }

  // Turns a small form (or no table) into the large form with n buckets. The new table takes copies of
  // the entries; when some entry finds no chain node it is destroyed again and the container is left as
  // it was (false). On success the small table is destroyed.
  bool _expandToLarge(std::uint64_t n) {
    if (_isEmpty(_pTable)) {
      _pTable = _createLargeTable(n, 0);
      return true;
    }
    const std::uint64_t word = _createLargeTable(n, size());
    large_table_t* table = _large(word);
    bool fits = true;
    try {
      _withSmall(_pTable, [&](auto* source) {
        _forEachSmall(source, [&](small_slot& slot) {
          if (!fits) {
            return;
          }
          fits = _place(table, KeyTraits::hash(*slot._key.get()), _copyOf(slot));
          table->_size += fits ? 1 : 0;
        });
      });
    } catch (...) {
      _destroyLarge(table);
      throw;
    }
    if (!fits) {
      _destroyLarge(table);
      return false;
    }
    _destroySmall(_pTable);
    _pTable = word;
    return true;
  }

  // Rebuilds the large table with n buckets (at least the current count); entries move without copies.
  // Every entry finds room: each old bucket's entries divide among new buckets of their own, and the
  // node pool never shrinks.
  void _rebuildLarge(std::uint64_t n) {
    large_table_t* old = _large(_pTable);
    const std::uint64_t word = _createLargeTable(n < old->_bucketCount ? old->_bucketCount : n, 0);
    large_table_t* table = _large(word);
    _forEachLarge(old, [table](Key* key, auto* value) {
      _placeSure(table, KeyTraits::hash(*key),
                 [key, value](Key* toKey, auto* toValue) { _relocate(toKey, toValue, key, value); });
    });
    table->_size = old->_size;
    // Every entry has moved out: the old block holds nothing left to release.
    Allocator::deallocateLarge(old);
    _pTable = word;
  }

  // Release the keys and values of one table, then free it.
  static void _destroySmall(std::uint64_t word) noexcept {
    if constexpr (!kTrivialEntries) {
      _withSmall(word, [](auto* table) { _forEachSmall(table, [](small_slot& slot) { _destroyEntry(slot); }); });
    }
    Allocator::deallocateSmall(_smallAddress(word));
  }

  // Embedded entries below the count whose filled bit is set; chained ones are found through the
  // segments (free nodes carry a marker) rather than through the chains.
  static void _destroyLarge(large_table_t* table) noexcept {
    if constexpr (!kTrivialEntries) {
      for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
        bucket_type& b = table->_pBucket[i];
        const unsigned count = _count(b);
        for (unsigned slot = 0; slot < count; ++slot) {
          if (b._state & (1UL << (kFilledShift + slot))) {
            _destroyEntry(b._key[slot].get(), _valueOf(b, slot));
          }
        }
      }
      for (std::uint64_t s = 0; s < table->_segmentCount; ++s) {
        segment_type& segment = table->_pSegment[s];
        node_blocks::forEachNodeInUse(segment._pHead, segment._value,
                                      [](segment_value_type& n) { _destroyEntry(n._key.get(), _valueOf(n)); });
      }
    }
    Allocator::deallocateLarge(table);
  }

  std::uint64_t _pTable = kNoTable;

 private:
  static constexpr bool kTrivialEntries =
      std::is_trivially_destructible_v<Key> && std::is_trivially_destructible_v<stored_value>;

  // Where a key was found in a large bucket: an embedded slot, or a chain node with the node before it.
  struct hit {
    bool found = false;
    unsigned slot = 0;
    segment_value_type* node = nullptr;
    segment_value_type* previous = nullptr;
  };

  static bool _isEmpty(std::uint64_t word) noexcept { return word < 4; }
  static bool _isLarge(std::uint64_t word) noexcept { return !_isEmpty(word) && (word & 3) == 0; }
  static large_table_t* _large(std::uint64_t word) noexcept { return reinterpret_cast<large_table_t*>(word); }
  static void* _smallAddress(std::uint64_t word) noexcept { return reinterpret_cast<void*>(word & ~std::uint64_t{3}); }
  static unsigned _count(const bucket_type& b) noexcept { return static_cast<unsigned>(b._state & kCountMask); }

  template <typename W>
  static W _bit(std::uint64_t index) noexcept {
    return static_cast<W>(W(1) << index);
  }

  // Calls f with the small table's header, typed by its width.
  template <typename F>
  static decltype(auto) _withSmall(std::uint64_t word, F&& f) {
    switch (word & 3) {
      case 1:
        return f(static_cast<small_table_t<std::uint16_t>*>(_smallAddress(word)));
      case 2:
        return f(static_cast<small_table_t<std::uint32_t>*>(_smallAddress(word)));
      default:
        return f(static_cast<small_table_t<std::uint64_t>*>(_smallAddress(word)));
    }
  }

  template <typename W>
  static std::uint64_t _smallByteCount(const small_table_t<W>* table) noexcept {
    return sizeof(small_table_t<W>) + table->_capacity * sizeof(small_slot);
  }

  // The first table for an initial size of n: a small table of n slots up to 64, else the large form.
  static std::uint64_t _firstTable(std::uint64_t n) {
    return n <= kSmallLimit ? _makeSmall(n) : _createLargeTable(n, 0);
  }

  // A zero-filled small table of the given capacity; the header width follows the capacity.
  static std::uint64_t _makeSmall(std::uint64_t capacity) {
    if (capacity <= 16) {
      return _makeSmallOf<std::uint16_t>(capacity, 1);
    }
    if (capacity <= 32) {
      return _makeSmallOf<std::uint32_t>(capacity, 2);
    }
    return _makeSmallOf<std::uint64_t>(capacity, 3);
  }

  template <typename W>
  static std::uint64_t _makeSmallOf(std::uint64_t capacity, std::uint64_t tag) {
    const std::uint64_t bytes = sizeof(small_table_t<W>) + capacity * sizeof(small_slot);
    void* block = Allocator::allocateSmall(bytes);
    std::memset(block, 0, bytes);
    static_cast<small_table_t<W>*>(block)->_capacity = static_cast<W>(capacity);
    return reinterpret_cast<std::uint64_t>(block) | tag;
  }

  std::uint64_t _smallCapacity() const noexcept {
    return _withSmall(_pTable, [](auto* table) -> std::uint64_t { return table->_capacity; });
  }

  bool _smallIsFull() const noexcept {
    return _withSmall(_pTable, [](auto* table) { return table->_count == table->_capacity; });
  }

  // A full small table doubles up to 64 slots, then turns into the large form.
  void _growFullSmall() {
    const std::uint64_t capacity = _smallCapacity();
    if (capacity < kSmallLimit) {
      _resizeSmall(2 * capacity);
    } else {
      _convertToLarge(kFirstLargeBucketCount);
    }
  }

  bool _insertGrown(const Key& key, std::uint64_t hash, const value_argument& value) {
    if (_isLarge(_pTable)) {
      return _insert(key, hash, value);
    }
    return _withSmall(_pTable, [&](auto* table) {
      unsigned slot;
      return table->insert(key, hash, &value, slot);
    });
  }

  // Turns the small form into the large form, doubling the bucket count until the entries fit.
  void _convertToLarge(std::uint64_t n) {
    while (!_expandToLarge(n)) {
      n *= 2;
    }
  }

  static auto* _valueOf(small_slot& slot) noexcept {
    if constexpr (kHasValue) {
      return slot._value.get();
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  static auto* _valueOf(segment_value_type& n) noexcept {
    if constexpr (kHasValue) {
      return n._value.get();
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  static auto* _valueOf(bucket_type& b, unsigned slot) noexcept {
    if constexpr (kHasValue) {
      return b._value[slot].get();
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  template <typename Visit, typename ValuePtr>
  static void _call(Visit& visit, Key* key, ValuePtr value) {
    if constexpr (kHasValue) {
      visit(static_cast<const Key&>(*key), *value);
    } else {
      visit(static_cast<const Key&>(*key));
    }
  }

  // Builds key and value in raw slots; a value that fails to copy leaves nothing built.
  template <typename ValuePtr>
  static void _construct(Key* keySlot, ValuePtr valueSlot, const Key& key, const value_argument& value) {
    ::new (static_cast<void*>(keySlot)) Key(key);
    if constexpr (kHasValue) {
      try {
        ::new (static_cast<void*>(valueSlot)) stored_value(value);
      } catch (...) {
        keySlot->~Key();
        throw;
      }
    }
  }

  // A builder for _place from a key and a value.
  static auto _copyFrom(const Key& key, const value_argument& value) noexcept {
    return [&key, &value](Key* toKey, auto* toValue) { _construct(toKey, toValue, key, value); };
  }

  // A builder for _place from a live small slot, whose entry stays.
  static auto _copyOf(small_slot& slot) noexcept {
    return [&slot](Key* toKey, auto* toValue) {
      if constexpr (kHasValue) {
        _construct(toKey, toValue, *slot._key.get(), *slot._value.get());
      } else {
        _construct(toKey, toValue, *slot._key.get(), '\0');
      }
    };
  }

  template <typename ValuePtr>
  static void _destroyEntry(Key* key, ValuePtr value) noexcept {
    key->~Key();
    if constexpr (kHasValue) {
      value->~stored_value();
    }
  }

  static void _destroyEntry(small_slot& slot) noexcept { _destroyEntry(slot._key.get(), _valueOf(slot)); }

  // Moves an entry into raw slots and destroys the source.
  template <typename ValuePtr>
  static void _relocate(Key* toKey, ValuePtr toValue, Key* fromKey, ValuePtr fromValue) noexcept {
    ::new (static_cast<void*>(toKey)) Key(std::move(*fromKey));
    if constexpr (kHasValue) {
      ::new (static_cast<void*>(toValue)) stored_value(std::move(*fromValue));
    }
    _destroyEntry(fromKey, fromValue);
  }

  static void _relocate(small_slot& to, small_slot& from) noexcept {
    _relocate(to._key.get(), _valueOf(to), from._key.get(), _valueOf(from));
  }

  // Visits the live slots in index order until count of them have been seen.
  template <typename W, typename Visit>
  static void _forEachSmall(small_table_t<W>* table, Visit&& visit) {
    std::uint64_t seen = 0;
    for (std::uint64_t i = 0; seen < table->_count; ++i) {
      if (table->_occupied & _bit<W>(i)) {
        ++seen;
        visit(table->slots()[i]);
      }
    }
  }

  // The capacity-bit mask turned so that bit `home` becomes bit 0.
  static std::uint64_t _rotateToHome(std::uint64_t bits, std::uint64_t home, std::uint64_t capacity,
                                     std::uint64_t all) noexcept {
    bits &= all;
    return home == 0 ? bits : ((bits >> home) | (bits << (capacity - home))) & all;
  }

  template <typename W>
  static std::uint64_t _eraseSmall(small_table_t<W>* table, const Key& key, std::uint64_t hash) noexcept {
    const long slot = table->find(key, hash);
    if (slot < 0) {
      return 0;
    }
    _destroyEntry(table->slots()[slot]);
    table->_count = static_cast<W>(table->_count - 1);
    if (table->_count == 0) {
      table->_occupied = 0;
      table->_deleted = 0;
    } else {
      table->_occupied = static_cast<W>(table->_occupied & ~_bit<W>(static_cast<std::uint64_t>(slot)));
      table->_deleted = static_cast<W>(table->_deleted | _bit<W>(static_cast<std::uint64_t>(slot)));
    }
    return 1;
  }

  // Takes room for a new entry in its bucket of `table` (the next embedded slot while there is one, else
  // a chain node pushed at the head of the chain) and lets `build(key slot, value slot)` construct it
  // there. False when no segment has a free node. The caller counts the entry.
  template <typename Build>
  static bool _place(large_table_t* table, std::uint64_t hash, Build&& build) {
    bucket_type& b = table->_pBucket[hash & table->_bucketMask];
    const unsigned count = _count(b);
    if (count < kEmbedCount) {
      build(b._key[count].get(), _valueOf(b, count));
      b._state = (b._state + 1) | (1UL << (kFilledShift + count));
      return true;
    }
    segment_value_type* n = node_blocks::takeNode(table->_pSegment, table->_segmentCount, hash);
    if (n == nullptr) {
      return false;
    }
    try {
      build(n->_key.get(), _valueOf(*n));
    } catch (...) {
      node_blocks::giveBack<segment_type>(n);
      throw;
    }
    n->_pNext = b._pHead;
    b._pHead = n;
    b._state |= kChained;
    return true;
  }

  // As _place, into a table built to hold every entry (a rebuild or a copy).
  template <typename Build>
  static void _placeSure(large_table_t* table, std::uint64_t hash, Build&& build) {
    if (!_place(table, hash, build)) {
      hash_table_memory::brokenInvariant("hybrid hash table rebuild found no free chain node");
    }
  }

  // Looks for key in one large bucket: the embedded slots below the count, then the chain.
  static hit _findLarge(bucket_type& b, const Key& key) noexcept {
    hit at;
    const unsigned count = _count(b);
    if (count == 0) {
      return at;
    }
    const int slot = _matchEmbedded(b, key, count);
    if (slot >= 0) {
      at.found = true;
      at.slot = static_cast<unsigned>(slot);
      return at;
    }
    for (segment_value_type* n = b._pHead; n != nullptr; at.previous = n, n = n->_pNext) {
      if (KeyTraits::equal(*n->_key.get(), key)) {
        at.found = true;
        at.node = n;
        return at;
      }
    }
    return at;
  }

  // The embedded slot of a large bucket holding key, or -1. Integer keys are compared in every embedded
  // slot at once (slots past the count hold zero or stale integers and are masked out), sparing a branch
  // per slot.
  static int _matchEmbedded(bucket_type& b, const Key& key, unsigned count) noexcept {
    if constexpr (std::is_integral_v<Key>) {
      unsigned match = 0;
#pragma GCC unroll 8
      for (unsigned slot = 0; slot < kEmbedCount; ++slot) {
        match |= static_cast<unsigned>(KeyTraits::equal(*b._key[slot].get(), key)) << slot;
      }
      match &= (1U << count) - 1;
      return match != 0 ? std::countr_zero(match) : -1;
    } else {
      for (unsigned slot = 0; slot < count; ++slot) {
        if (KeyTraits::equal(*b._key[slot].get(), key)) {
          return static_cast<int>(slot);
        }
      }
      return -1;
    }
  }

  // Erasing keeps the embedded entries packed: the chain's first node, or else the last embedded entry,
  // moves into the freed slot.
  static std::uint64_t _eraseLarge(large_table_t* table, const Key& key, std::uint64_t hash) noexcept {
    bucket_type& b = table->_pBucket[hash & table->_bucketMask];
    const hit at = _findLarge(b, key);
    if (!at.found) {
      return 0;
    }
    if (segment_value_type* n = at.node) {
      (at.previous != nullptr ? at.previous->_pNext : b._pHead) = n->_pNext;
      _clearChainFlagIfEmpty(b);
      _destroyEntry(n->_key.get(), _valueOf(*n));
      node_blocks::giveBack<segment_type>(n);
    } else {
      const unsigned slot = at.slot;
      _destroyEntry(b._key[slot].get(), _valueOf(b, slot));
      if (segment_value_type* head = b._pHead) {
        _relocate(b._key[slot].get(), _valueOf(b, slot), head->_key.get(), _valueOf(*head));
        b._pHead = head->_pNext;
        _clearChainFlagIfEmpty(b);
        node_blocks::giveBack<segment_type>(head);
      } else {
        const unsigned last = _count(b) - 1;
        if (slot != last) {
          _relocate(b._key[slot].get(), _valueOf(b, slot), b._key[last].get(), _valueOf(b, last));
        }
        b._state = last == 0 ? 0 : b._state - 1;
      }
    }
    --table->_size;
    return 1;
  }

  static void _clearChainFlagIfEmpty(bucket_type& b) noexcept {
    if (b._pHead == nullptr) {
      b._state &= ~kChained;
    }
  }

  // Bucket by bucket: embedded entries in slot order, then the chain from its head. visit may move the
  // entry away.
  template <typename Visit>
  static void _forEachLarge(large_table_t* table, Visit&& visit) {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket_type& b = table->_pBucket[i];
      const unsigned count = _count(b);
      for (unsigned slot = 0; slot < count; ++slot) {
        visit(b._key[slot].get(), _valueOf(b, slot));
      }
      for (segment_value_type* n = b._pHead; n != nullptr;) {
        segment_value_type* next = n->_pNext;
        visit(n->_key.get(), _valueOf(*n));
        n = next;
      }
    }
  }

  static void _destroy(std::uint64_t word) noexcept {
    if (_isEmpty(word)) {
      return;
    }
    if (_isLarge(word)) {
      _destroyLarge(_large(word));
    } else {
      _destroySmall(word);
    }
  }

  // Replaces the contents by a copy of other. The copy is built first and the old storage freed last, so
  // a failed copy leaves this container as it was.
  void _assign(const hybrid_table& other) {
    if (this == &other) {
      return;
    }
    if (_isEmpty(other._pTable)) {
      if (!_isEmpty(_pTable)) {
        _destroy(_pTable);
        _pTable = kNoTableAfterCopy;
      }
      return;
    }
    const std::uint64_t word = _isLarge(other._pTable) ? _copyLarge(_large(other._pTable)) : _copySmall(other._pTable);
    const std::uint64_t previous = _pTable;
    _pTable = word;
    _destroy(previous);
  }

  // A large table of the source's bucket count, each entry in the bucket of the same index.
  static std::uint64_t _copyLarge(large_table_t* source) {
    const std::uint64_t word = _createLargeTable(source->_bucketCount, 0);
    large_table_t* table = _large(word);
    try {
      _forEachLarge(source, [table](Key* key, auto* value) {
        _placeSure(table, KeyTraits::hash(*key), [key, value](Key* toKey, auto* toValue) {
          if constexpr (kHasValue) {
            _construct(toKey, toValue, *key, *value);
          } else {
            _construct(toKey, toValue, *key, '\0');
          }
        });
      });
    } catch (...) {
      _destroyLarge(table);
      throw;
    }
    table->_size = source->_size;
    return word;
  }

  // A small table of the source's capacity and header width; deleted slots are not carried over.
  static std::uint64_t _copySmall(std::uint64_t source) {
    const std::uint64_t capacity = _withSmall(source, [](auto* table) -> std::uint64_t { return table->_capacity; });
    const std::uint64_t word = _makeSmall(capacity);
    try {
      _rehashSmall(source, word, [](small_slot& to, small_slot& from) {
        if constexpr (kHasValue) {
          _construct(to._key.get(), _valueOf(to), *from._key.get(), *from._value.get());
        } else {
          _construct(to._key.get(), _valueOf(to), *from._key.get(), '\0');
        }
      });
    } catch (...) {
      _destroySmall(word);
      throw;
    }
    return word;
  }
};

template <typename Key, typename Value, typename KeyTraits, typename Allocator, typename ImplTraits, typename Constants>
template <typename W>
bool hybrid_table<Key, Value, KeyTraits, Allocator, ImplTraits, Constants>::small_table_t<W>::insert(
    const Key& key, std::uint64_t hash, const value_argument* value, unsigned& slot) {
  const std::uint64_t mask = _capacity - 1;
  std::uint64_t i = hash & mask;
  if (_deleted == 0) {
    while (_occupied & _bit<W>(i)) {
      if (KeyTraits::equal(*slots()[i]._key.get(), key)) {
        return false;
      }
      i = (i + 1) & mask;
    }
  } else {
    long firstDeleted = -1;
    for (std::uint64_t probes = 0; probes < _capacity; ++probes, i = (i + 1) & mask) {
      const W bit = _bit<W>(i);
      if (_occupied & bit) {
        if (KeyTraits::equal(*slots()[i]._key.get(), key)) {
          return false;
        }
      } else if (_deleted & bit) {
        if (firstDeleted < 0) {
          firstDeleted = static_cast<long>(i);
        }
      } else {
        break;
      }
    }
    if (firstDeleted >= 0) {
      i = static_cast<std::uint64_t>(firstDeleted);
    }
  }
  small_slot& entry = slots()[i];
  _construct(entry._key.get(), _valueOf(entry), key, *value);
  _occupied = static_cast<W>(_occupied | _bit<W>(i));
  _deleted = static_cast<W>(_deleted & ~_bit<W>(i));
  _count = static_cast<W>(_count + 1);
  slot = static_cast<unsigned>(i);
  return true;
}

// A probe from the home slot steps over live and deleted slots and ends at the first free one; the masks
// give that stretch at once, so only its live slots count. Integer keys are compared eight slots at a
// time without a branch per slot; other keys one live slot after another.
template <typename Key, typename Value, typename KeyTraits, typename Allocator, typename ImplTraits, typename Constants>
template <typename W>
long hybrid_table<Key, Value, KeyTraits, Allocator, ImplTraits, Constants>::small_table_t<W>::find(
    const Key& key, std::uint64_t hash) noexcept {
  if (_count == 0) {
    return -1;
  }
  const std::uint64_t capacity = _capacity;
  small_slot* const entries = slots();
  const std::uint64_t mask = capacity - 1;
  const std::uint64_t home = hash & mask;
  const std::uint64_t all = capacity == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << capacity) - 1;
  const std::uint64_t occupied = _rotateToHome(_occupied, home, capacity, all);
  const std::uint64_t ends =
      ~_rotateToHome(static_cast<std::uint64_t>(_occupied | _deleted), home, capacity, all) & all;
  const std::uint64_t stretch = ends != 0 ? (ends & (0 - ends)) - 1 : all;
  const std::uint64_t candidates = occupied & stretch;
  if constexpr (std::is_integral_v<Key>) {
    for (std::uint64_t base = 0; (candidates >> base) != 0; base += 8) {
      unsigned match = 0;
#pragma GCC unroll 8
      for (unsigned j = 0; j < 8; ++j) {
        match |= static_cast<unsigned>(KeyTraits::equal(*entries[(home + base + j) & mask]._key.get(), key)) << j;
      }
      match &= static_cast<unsigned>((candidates >> base) & 0xFF);
      if (match != 0) {
        return static_cast<long>((home + base + static_cast<std::uint64_t>(std::countr_zero(match))) & mask);
      }
      if (base + 8 >= capacity) {
        break;
      }
    }
    return -1;
  }
  for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
    const std::uint64_t i = (home + static_cast<std::uint64_t>(std::countr_zero(left))) & mask;
    if (KeyTraits::equal(*entries[i]._key.get(), key)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

}  // namespace bex::base::hybrid_detail
