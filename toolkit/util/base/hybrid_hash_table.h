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

// The whole container is one 64-bit word:
// - below 4: empty, no storage;
// - low bits 01, 10, 11: a small open-addressed table of up to 64 slots with a header of four 16-, 32- or
//   64-bit fields (capacity, count, occupancy mask, deleted mask), at the word with those bits cleared;
// - low bits 00 (4 or more): a large table of 64-byte buckets with a few entries inline and chain nodes
//   from pools in the same block, at the word itself (128-byte aligned).
// Value is void for a set. Keys are plain values (copied bitwise, never destroyed); values are
// constructed on insert, moved without copies between tables and destroyed when the storage goes.
template <typename Key, typename Value, typename KeyTraits, typename Allocator, typename ImplTraits, typename Constants>
class hybrid_table {
  static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_destructible_v<Key>,
                "hybrid containers keep plain keys");

 public:
  using key_type = Key;
  static constexpr bool kHasValue = !std::is_void_v<Value>;
  using stored_value = std::conditional_t<kHasValue, Value, no_value>;
  // What insert receives as a value: the value itself for a map, nothing for a set.
  using value_argument = std::conditional_t<kHasValue, Value, char>;

  static constexpr unsigned kInline = ImplTraits::kInlineEntries;
  static constexpr unsigned kBlockNodes = ImplTraits::kBlockNodes;
  static constexpr unsigned long kFirstLargeBucketCount = ImplTraits::kFirstLargeBucketCount;
  static constexpr unsigned long kSmallLimit = 64;
  static constexpr std::uint64_t kEmptyWord = 1;
  static constexpr std::uint64_t kEmptyCopyWord = 3;

  using value_slot = std::conditional_t<kHasValue, raw_slot<stored_value>, no_value>;
  using inline_values = std::conditional_t<kHasValue, raw_slot<stored_value>[kInline], no_value>;

  template <typename W>
  struct small_header {
    W _capacity;
    W _count;
    W _occupied;
    W _deleted;
  };

  struct small_slot {
    raw_slot<Key> _key;
    [[no_unique_address]] value_slot _value;
  };
  static_assert(alignof(small_slot) <= 8, "small slots follow an 8-byte header");

  struct node {
    node* _pNext;
    raw_slot<Key> _key;
    [[no_unique_address]] value_slot _value;
  };

  // Flag word: bits 0-5 inline count, bit 6 + j inline slot j filled, bit 16 chained.
  struct alignas(64) bucket {
    std::uint64_t _flags;
    node* _pHead;
    raw_slot<Key> _key[kInline];
    [[no_unique_address]] inline_values _value;
  };

  // The free list's head, a spare word that keeps nodes at the block offsets of the layout, the nodes.
  struct node_block {
    node* _pHead;
    std::uint64_t _spare;
    node _nodes[kBlockNodes];
  };

  struct alignas(64) large_header {
    std::uint64_t _bucketMask;
    std::uint64_t _bucketCount;
    std::uint64_t _blockCount;
    std::uint64_t _length;
    std::uint64_t _entryCount;
    bucket* _pBuckets;
    node_block* _pBlocks;
  };
  static_assert(sizeof(large_header) == 64);

  static constexpr std::uint64_t kCountMask = 0x3F;
  static constexpr unsigned kFilledShift = 6;
  static constexpr std::uint64_t kChained = 1UL << 16;

  hybrid_table() noexcept = default;

  hybrid_table(const hybrid_table& other) { _assign(other); }

  hybrid_table(hybrid_table&& other) noexcept : _word(std::exchange(other._word, kEmptyWord)) {}

  ~hybrid_table() { _releaseStorage(_word); }

  hybrid_table& operator=(const hybrid_table& other) {
    _assign(other);
    return *this;
  }

  hybrid_table& operator=(hybrid_table&& other) noexcept {
    if (this != &other) {
      _releaseStorage(_word);
      _word = std::exchange(other._word, kEmptyWord);
    }
    return *this;
  }

  std::uint64_t size() const noexcept {
    if (_isEmpty(_word)) {
      return 0;
    }
    if (_isLarge(_word)) {
      return _large(_word)->_entryCount;
    }
    return _withSmall(_word, [](auto* table) -> std::uint64_t { return table->_count; });
  }
  bool empty() const noexcept { return size() == 0; }

  bool contains(const Key& key) const noexcept { return _findValue(key) != nullptr; }

  // Releases every value and the storage; the word becomes 1. An empty container is left as it is.
  void clear() noexcept {
    if (_isEmpty(_word)) {
      return;
    }
    _releaseStorage(_word);
    _word = kEmptyWord;
  }

  // Makes room for n entries without shrinking: a small table of the next power of two up to 64 slots,
  // else a large table of at least n buckets.
  void reserve(std::uint64_t n) {
    n = std::bit_ceil(n == 0 ? 1 : n);
    if (_isEmpty(_word)) {
      _word = n <= kSmallLimit ? _makeSmall(n) : _createLargeTable(n, 0);
    } else if (_isLarge(_word)) {
      if (n > _large(_word)->_bucketCount) {
        _rebuildLarge(n);
      }
    } else if (n > _smallCapacity()) {
      if (n <= kSmallLimit) {
        _resizeSmall(n);
      } else {
        _convertToLarge(n);
      }
    }
  }

  // Diagnostics: the raw word, and the geometry of the current form.
  std::uint64_t handle() const noexcept { return _word; }
  bool isLarge() const noexcept { return _isLarge(_word); }
  // Slots of the small table or buckets of the large one; 0 when empty.
  std::uint64_t tableCapacity() const noexcept {
    if (_isEmpty(_word)) {
      return 0;
    }
    return _isLarge(_word) ? _large(_word)->_bucketCount : _smallCapacity();
  }
  std::uint64_t nodeBlockCount() const noexcept { return _isLarge(_word) ? _large(_word)->_blockCount : 0; }
  // Bytes of the current table block; 0 when empty.
  std::uint64_t memoryByteCount() const noexcept {
    if (_isEmpty(_word)) {
      return 0;
    }
    if (_isLarge(_word)) {
      return _large(_word)->_length;
    }
    return _withSmall(_word, [](auto* table) -> std::uint64_t { return _smallByteCount(table); });
  }

  // Visits every entry: a small table in slot order, a large table bucket by bucket (inline entries in
  // slot order, then the chain from its head). visit(key) for a set, visit(key, value&) for a map.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    if (_isEmpty(_word)) {
      return;
    }
    if (_isLarge(_word)) {
      _forEachLarge(_large(_word), [&visit](Key* key, auto* value) { _call(visit, key, value); });
      return;
    }
    _withSmall(_word, [&visit](auto* table) {
      _forEachSmall(table, [&visit](small_slot& slot) { _call(visit, slot._key.get(), _valueOf(slot)); });
    });
  }

 protected:
  // Insert dispatch: a full small table grows before the key is looked for (so inserting a present key
  // into a full table still grows it).
  bool _insertImpl(Key key, const value_argument& value) {
    const std::uint64_t hash = KeyTraits::hash(key);
    const value_argument* source = &value;
    std::optional<value_argument> aside;
    if (_isEmpty(_word)) {
      _word = Constants::kInitialCapacity <= kSmallLimit ? _makeSmall(Constants::kInitialCapacity)
                                                         : _createLargeTable(Constants::kInitialCapacity, 0);
    } else if (!_isLarge(_word) && _smallIsFull()) {
      // The value may live in the table about to be replaced.
      aside.emplace(value);
      source = &*aside;
      const std::uint64_t capacity = _smallCapacity();
      if (capacity < kSmallLimit) {
        _resizeSmall(2 * capacity);
      } else {
        _convertToLarge(kFirstLargeBucketCount);
      }
    }
    if (_isLarge(_word)) {
      return _insert(key, hash, *source);
    }
    return _withSmall(_word, [&](auto* table) {
      unsigned slot;
      return _smallInsert(table, key, hash, source, slot);
    });
  }

  // The value stored for key (null for a set), or null when absent.
  auto* _findValue(const Key& key) const noexcept {
    using result = std::conditional_t<kHasValue, stored_value*, const void*>;
    if (_isEmpty(_word)) {
      return result(nullptr);
    }
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isLarge(_word)) {
      return result(_findLarge(_large(_word), key, hash));
    }
    return _withSmall(_word, [&](auto* table) -> result {
      const long slot = _smallFind(table, key, hash);
      return slot < 0 ? nullptr : result(_valueOrKey(_slots(table)[slot]));
    });
  }

  // Sets only: keys carry no values to destroy. A small slot becomes a tombstone (both masks are reset
  // when the table empties); a large bucket stays packed.
  bool _eraseImpl(const Key& key) noexcept {
    static_assert(!kHasValue, "maps offer no erase");
    if (_isEmpty(_word)) {
      return false;
    }
    const std::uint64_t hash = KeyTraits::hash(key);
    if (_isLarge(_word)) {
      return _eraseLarge(_large(_word), key, hash);
    }
    return _withSmall(_word, [&](auto* table) {
      const long slot = _smallFind(table, key, hash);
      if (slot < 0) {
        return false;
      }
      using W = std::remove_reference_t<decltype(table->_count)>;
      table->_count = static_cast<W>(table->_count - 1);
      if (table->_count == 0) {
        table->_occupied = 0;
        table->_deleted = 0;
      } else {
        table->_occupied = static_cast<W>(table->_occupied & ~_bit<W>(slot));
        table->_deleted = static_cast<W>(table->_deleted | _bit<W>(slot));
      }
      return true;
    });
  }

  // Replaces the small table (or nothing) by a small table of capacity n; tombstones are dropped.
  void _resizeSmall(std::uint64_t n) {
    const std::uint64_t word = _makeSmall(n);
    if (!_isEmpty(_word)) {
      _rehashSmall(_word, word, [](small_slot& to, small_slot& from) { _relocateValue(to, from); });
      Allocator::deallocateSmall(_smallAddress(_word));
    }
    _word = word;
  }

  // Places every live entry of the small table `from` into the small table `to`, each at the first slot
  // from its home that is not live; `carry` constructs the value in the new slot.
  template <typename Carry>
  static void _rehashSmall(std::uint64_t from, std::uint64_t to, Carry&& carry) {
    _withSmall(from, [&](auto* source) {
      _withSmall(to, [&](auto* target) {
        using W = std::remove_reference_t<decltype(target->_count)>;
        _forEachSmall(source, [&](small_slot& slot) {
          const Key key = *slot._key.get();
          const std::uint64_t mask = target->_capacity - 1;
          std::uint64_t i = KeyTraits::hash(key) & mask;
          while (target->_occupied & _bit<W>(i)) {
            i = (i + 1) & mask;
          }
          target->_occupied = static_cast<W>(target->_occupied | _bit<W>(i));
          target->_count = static_cast<W>(target->_count + 1);
          small_slot& destination = _slots(target)[i];
          ::new (static_cast<void*>(destination._key.get())) Key(key);
          carry(destination, slot);
        });
      });
    });
  }

  // Allocates and lays out an empty large table for n buckets (a power of two). With an expected entry
  // count, doubles the buckets (and blocks) until the inline slots and nodes can hold that many.
  static std::uint64_t _createLargeTable(std::uint64_t n, std::uint64_t expected) {
    std::uint64_t bucketsPerBlock;
    std::uint64_t blocks;
    if (n < kFirstLargeBucketCount) {
      n = kFirstLargeBucketCount;
      bucketsPerBlock = n / 8;
      blocks = 8;
    } else if (n < 2048) {
      bucketsPerBlock = n / 8;
      blocks = n / bucketsPerBlock;
    } else {
      bucketsPerBlock = 128;
      blocks = n / 128;
    }
    if (expected != 0) {
      while (kInline * n + kBlockNodes * blocks < expected) {
        n *= 2;
        blocks = n / bucketsPerBlock;
      }
    }
    const std::uint64_t length =
        hash_table_memory::pageRound(sizeof(large_header) + sizeof(bucket) * n + sizeof(node_block) * (blocks + 1));
    auto* table = static_cast<large_header*>(Allocator::allocateLarge(length));
    std::memset(static_cast<void*>(table), 0, length);
    table->_bucketMask = n - 1;
    table->_bucketCount = n;
    table->_blockCount = blocks;
    table->_length = length;
    table->_entryCount = 0;
    table->_pBuckets = reinterpret_cast<bucket*>(table + 1);
    table->_pBlocks = node_blocks::firstBlockAfter<node_block>(table->_pBuckets + n);
    for (std::uint64_t b = 0; b < blocks; ++b) {
      node_block& block = table->_pBlocks[b];
      node_blocks::linkFreeList(block._pHead, block._nodes);
    }
    return reinterpret_cast<std::uint64_t>(table);
  }

  // Converts the small table into a large table of n buckets; false (the small table unchanged) when the
  // entries do not fit. Keys are placed first; values move only once every key has found room.
  bool _expandToLarge(std::uint64_t n) {
    const std::uint64_t expected = _isEmpty(_word) ? 0 : size();
    const std::uint64_t word = _createLargeTable(n, expected);
    large_header* table = _large(word);
    if (_isEmpty(_word)) {
      _word = word;
      return true;
    }
    stored_value* places[kSmallLimit];
    std::uint64_t placed = 0;
    bool fits = true;
    _withSmall(_word, [&](auto* source) {
      _forEachSmall(source, [&](small_slot& slot) {
        if (!fits) {
          return;
        }
        const Key key = *slot._key.get();
        auto* value = _placeKey(table, key, KeyTraits::hash(key));
        if (value == nullptr) {
          fits = false;
          return;
        }
        places[placed++] = static_cast<stored_value*>(value);
      });
    });
    if (!fits) {
      Allocator::deallocateLarge(table);
      return false;
    }
    placed = 0;
    _withSmall(_word, [&](auto* source) {
      _forEachSmall(source, [&](small_slot& slot) {
        if constexpr (kHasValue) {
          stored_value* from = slot._value.get();
          ::new (static_cast<void*>(places[placed])) stored_value(std::move(*from));
          from->~stored_value();
        }
        ++placed;
      });
    });
    table->_entryCount = placed;
    Allocator::deallocateSmall(_smallAddress(_word));
    _word = word;
    return true;
  }

  // Rebuilds the large table at n buckets (at least the current count); values move without copies.
  // Every entry finds room: each old bucket's entries divide among new buckets of their own and the node
  // pool never shrinks.
  void _rebuildLarge(std::uint64_t n) {
    large_header* old = _large(_word);
    const std::uint64_t word = _createLargeTable(n, 0);
    large_header* table = _large(word);
    _forEachLarge(old, [table](Key* key, auto* value) {
      auto* place = _placeKey(table, *key, KeyTraits::hash(*key));
      if constexpr (kHasValue) {
        ::new (static_cast<void*>(place)) stored_value(std::move(*value));
        value->~stored_value();
      }
    });
    table->_entryCount = old->_entryCount;
    Allocator::deallocateLarge(old);
    _word = word;
  }

  std::uint64_t _word = kEmptyWord;

 private:
  static bool _isEmpty(std::uint64_t word) noexcept { return word < 4; }
  static bool _isLarge(std::uint64_t word) noexcept { return !_isEmpty(word) && (word & 3) == 0; }
  static large_header* _large(std::uint64_t word) noexcept { return reinterpret_cast<large_header*>(word); }
  static void* _smallAddress(std::uint64_t word) noexcept { return reinterpret_cast<void*>(word & ~std::uint64_t(3)); }

  template <typename W>
  static W _bit(std::uint64_t index) noexcept {
    return static_cast<W>(W(1) << index);
  }

  // Calls f with the small table's header, typed by its width.
  template <typename F>
  static decltype(auto) _withSmall(std::uint64_t word, F&& f) {
    switch (word & 3) {
      case 1:
        return f(static_cast<small_header<std::uint16_t>*>(_smallAddress(word)));
      case 2:
        return f(static_cast<small_header<std::uint32_t>*>(_smallAddress(word)));
      default:
        return f(static_cast<small_header<std::uint64_t>*>(_smallAddress(word)));
    }
  }

  template <typename W>
  static small_slot* _slots(small_header<W>* table) noexcept {
    return reinterpret_cast<small_slot*>(table + 1);
  }

  template <typename W>
  static std::uint64_t _smallByteCount(const small_header<W>* table) noexcept {
    return sizeof(small_header<W>) + table->_capacity * sizeof(small_slot);
  }

  // A zeroed small table of the given capacity; the header width follows the capacity.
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
    const std::uint64_t bytes = sizeof(small_header<W>) + capacity * sizeof(small_slot);
    void* block = Allocator::allocateSmall(bytes);
    std::memset(block, 0, bytes);
    static_cast<small_header<W>*>(block)->_capacity = static_cast<W>(capacity);
    return reinterpret_cast<std::uint64_t>(block) | tag;
  }

  std::uint64_t _smallCapacity() const noexcept {
    return _withSmall(_word, [](auto* table) -> std::uint64_t { return table->_capacity; });
  }

  bool _smallIsFull() const noexcept {
    return _withSmall(_word, [](auto* table) { return table->_count == table->_capacity; });
  }

  // Converts to the large form, doubling the bucket count until the entries fit.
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

  static auto* _valueOf(node& n) noexcept {
    if constexpr (kHasValue) {
      return n._value.get();
    } else {
      return static_cast<void*>(nullptr);
    }
  }

  static auto* _valueOf(bucket& b, unsigned slot) noexcept {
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

  static void _relocateValue(small_slot& to, small_slot& from) noexcept {
    if constexpr (kHasValue) {
      ::new (static_cast<void*>(to._value.get())) stored_value(std::move(*from._value.get()));
      from._value.get()->~stored_value();
    }
  }

  // Visits the live slots in index order until count of them have been seen.
  template <typename W, typename Visit>
  static void _forEachSmall(small_header<W>* table, Visit&& visit) {
    std::uint64_t seen = 0;
    for (std::uint64_t i = 0; seen < table->_count; ++i) {
      if (table->_occupied & _bit<W>(i)) {
        ++seen;
        visit(_slots(table)[i]);
      }
    }
  }

  // The slot of key, or -1. A probe from the home slot steps over live slots and tombstones and ends at
  // the first slot that is neither; the masks give that stretch at once, so only its live slots count.
  // Integer keys are compared eight slots at a time without a branch per slot; other keys one live slot
  // after another.
  template <typename W>
  static long _smallFind(small_header<W>* table, const Key& key, std::uint64_t hash) noexcept {
    if (table->_count == 0) {
      return -1;
    }
    const std::uint64_t capacity = table->_capacity;
    small_slot* const slots = _slots(table);
    const std::uint64_t mask = capacity - 1;
    const std::uint64_t home = hash & mask;
    const std::uint64_t all = capacity == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << capacity) - 1;
    const std::uint64_t occupied = _rotateToHome(table->_occupied, home, capacity, all);
    const std::uint64_t ends =
        ~_rotateToHome(static_cast<std::uint64_t>(table->_occupied | table->_deleted), home, capacity, all) & all;
    const std::uint64_t stretch = ends != 0 ? (ends & (0 - ends)) - 1 : all;
    const std::uint64_t candidates = occupied & stretch;
    if constexpr (std::is_integral_v<Key>) {
      for (std::uint64_t base = 0; (candidates >> base) != 0; base += 8) {
        unsigned match = 0;
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) {
          match |= static_cast<unsigned>(KeyTraits::equal(*slots[(home + base + j) & mask]._key.get(), key)) << j;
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
      if (KeyTraits::equal(*slots[i]._key.get(), key)) {
        return static_cast<long>(i);
      }
    }
    return -1;
  }

  // The capacity-bit mask turned so that bit `home` becomes bit 0.
  static std::uint64_t _rotateToHome(std::uint64_t bits, std::uint64_t home, std::uint64_t capacity,
                                     std::uint64_t all) noexcept {
    bits &= all;
    return home == 0 ? bits : ((bits >> home) | (bits << (capacity - home))) & all;
  }

  // Inserts into a small table holding fewer live entries than slots; the entry takes the first tombstone
  // on its probe path, else the slot where the probe ended. False when the key is present.
  template <typename W>
  static bool _smallInsert(small_header<W>* table, Key key, std::uint64_t hash, const value_argument* value,
                           unsigned& slotOut) {
    const std::uint64_t mask = table->_capacity - 1;
    std::uint64_t i = hash & mask;
    if (table->_deleted == 0) {
      while (table->_occupied & _bit<W>(i)) {
        if (KeyTraits::equal(*_slots(table)[i]._key.get(), key)) {
          return false;
        }
        i = (i + 1) & mask;
      }
    } else {
      long tombstone = -1;
      for (std::uint64_t probes = 0; probes < table->_capacity; ++probes, i = (i + 1) & mask) {
        const W bit = _bit<W>(i);
        if (table->_occupied & bit) {
          if (KeyTraits::equal(*_slots(table)[i]._key.get(), key)) {
            return false;
          }
        } else if (table->_deleted & bit) {
          if (tombstone < 0) {
            tombstone = static_cast<long>(i);
          }
        } else {
          break;
        }
      }
      if (tombstone >= 0) {
        i = static_cast<std::uint64_t>(tombstone);
      }
    }
    table->_occupied = static_cast<W>(table->_occupied | _bit<W>(i));
    table->_deleted = static_cast<W>(table->_deleted & ~_bit<W>(i));
    table->_count = static_cast<W>(table->_count + 1);
    small_slot& slot = _slots(table)[i];
    ::new (static_cast<void*>(slot._key.get())) Key(key);
    if constexpr (kHasValue) {
      ::new (static_cast<void*>(slot._value.get())) stored_value(*value);
    }
    slotOut = static_cast<unsigned>(i);
    return true;
  }

  // Places key in its bucket (inline while there is room, else a chain node) without a duplicate check;
  // returns the raw value slot (any non-null address for a set), or null when no node is free. The entry
  // count is the caller's.
  static auto* _placeKey(large_header* table, Key key, std::uint64_t hash) noexcept {
    using result = std::conditional_t<kHasValue, stored_value*, void*>;
    bucket& b = table->_pBuckets[hash & table->_bucketMask];
    const unsigned count = static_cast<unsigned>(b._flags & kCountMask);
    if (count < kInline) {
      ::new (static_cast<void*>(b._key[count].get())) Key(key);
      b._flags = (b._flags + 1) | (1UL << (kFilledShift + count));
      if constexpr (kHasValue) {
        return result(b._value[count].get());
      } else {
        return result(b._key[count].get());
      }
    }
    node* n = node_blocks::takeNode(table->_pBlocks, table->_blockCount, hash);
    if (n == nullptr) {
      return result(nullptr);
    }
    ::new (static_cast<void*>(n->_key.get())) Key(key);
    n->_pNext = b._pHead;
    b._pHead = n;
    b._flags |= kChained;
    if constexpr (kHasValue) {
      return result(n->_value.get());
    } else {
      return result(n->_key.get());
    }
  }

  bool _insert(Key key, std::uint64_t hash, const value_argument& value) {
    large_header* table = _large(_word);
    if (_findLarge(table, key, hash) != nullptr) {
      return false;
    }
    auto* place = _placeKey(table, key, hash);
    if (place == nullptr) {
      // The value may live in the table about to be rebuilt.
      std::optional<value_argument> aside(value);
      do {
        _rebuildLarge(2 * table->_bucketCount);
        table = _large(_word);
        place = _placeKey(table, key, hash);
      } while (place == nullptr);
      _constructValue(place, *aside);
    } else {
      _constructValue(place, value);
    }
    ++table->_entryCount;
    return true;
  }

  template <typename Place>
  static void _constructValue(Place* place, const value_argument& value) {
    if constexpr (kHasValue) {
      ::new (static_cast<void*>(place)) stored_value(value);
    }
  }

  // The value slot of key (the key's address for a set), or null when absent.
  static auto* _findLarge(large_header* table, const Key& key, std::uint64_t hash) noexcept {
    using result = std::conditional_t<kHasValue, stored_value*, const void*>;
    bucket& b = table->_pBuckets[hash & table->_bucketMask];
    const unsigned count = static_cast<unsigned>(b._flags & kCountMask);
    const int slot = _matchInline(b, key, count);
    if (slot >= 0) {
      return result(_valueOrKey(b, static_cast<unsigned>(slot)));
    }
    for (node* n = b._pHead; n != nullptr; n = n->_pNext) {
      if (KeyTraits::equal(*n->_key.get(), key)) {
        if constexpr (kHasValue) {
          return result(n->_value.get());
        } else {
          return result(n->_key.get());
        }
      }
    }
    return result(nullptr);
  }

  // The inline slot of a large bucket holding key, or -1. Integer keys are compared in every inline slot
  // at once (slots past the count hold zero or stale integers and are masked out), sparing a branch per
  // slot.
  static int _matchInline(bucket& b, const Key& key, unsigned count) noexcept {
    if constexpr (std::is_integral_v<Key>) {
      unsigned match = 0;
#pragma GCC unroll 8
      for (unsigned slot = 0; slot < kInline; ++slot) {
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

  static auto* _valueOrKey(small_slot& slot) noexcept {
    if constexpr (kHasValue) {
      return slot._value.get();
    } else {
      return slot._key.get();
    }
  }

  static auto* _valueOrKey(bucket& b, unsigned slot) noexcept {
    if constexpr (kHasValue) {
      return b._value[slot].get();
    } else {
      return b._key[slot].get();
    }
  }

  static bool _eraseLarge(large_header* table, const Key& key, std::uint64_t hash) noexcept {
    bucket& b = table->_pBuckets[hash & table->_bucketMask];
    const unsigned count = static_cast<unsigned>(b._flags & kCountMask);
    for (unsigned slot = 0; slot < count; ++slot) {
      if (!KeyTraits::equal(*b._key[slot].get(), key)) {
        continue;
      }
      if (node* head = b._pHead) {
        *b._key[slot].get() = *head->_key.get();
        _unlinkHead(b);
        node_blocks::giveBack<node_block>(head);
      } else {
        const unsigned last = count - 1;
        if (slot != last) {
          *b._key[slot].get() = *b._key[last].get();
        }
        b._flags = last == 0 ? 0 : b._flags - 1;
      }
      --table->_entryCount;
      return true;
    }
    node* previous = nullptr;
    for (node* n = b._pHead; n != nullptr; previous = n, n = n->_pNext) {
      if (!KeyTraits::equal(*n->_key.get(), key)) {
        continue;
      }
      if (previous != nullptr) {
        previous->_pNext = n->_pNext;
      } else {
        b._pHead = n->_pNext;
      }
      if (b._pHead == nullptr) {
        b._flags &= ~kChained;
      }
      node_blocks::giveBack<node_block>(n);
      --table->_entryCount;
      return true;
    }
    return false;
  }

  static void _unlinkHead(bucket& b) noexcept {
    b._pHead = b._pHead->_pNext;
    if (b._pHead == nullptr) {
      b._flags &= ~kChained;
    }
  }

  // Bucket by bucket: inline entries in slot order, then the chain from its head.
  template <typename Visit>
  static void _forEachLarge(large_header* table, Visit&& visit) {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket& b = table->_pBuckets[i];
      const unsigned count = static_cast<unsigned>(b._flags & kCountMask);
      for (unsigned slot = 0; slot < count; ++slot) {
        visit(b._key[slot].get(), _valueOf(b, slot));
      }
      for (node* n = b._pHead; n != nullptr; n = n->_pNext) {
        visit(n->_key.get(), _valueOf(*n));
      }
    }
  }

  // Releases the values of a large table: the inline ones, then the nodes in use, found through the
  // blocks (free nodes carry a marker) rather than by walking the chains.
  static void _releaseLargeValues(large_header* table) noexcept {
    if constexpr (kHasValue && !std::is_trivially_destructible_v<stored_value>) {
      for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
        bucket& b = table->_pBuckets[i];
        const unsigned count = static_cast<unsigned>(b._flags & kCountMask);
        for (unsigned slot = 0; slot < count; ++slot) {
          if (b._flags & (1UL << (kFilledShift + slot))) {
            b._value[slot].get()->~stored_value();
          }
        }
      }
      for (std::uint64_t k = 0; k < table->_blockCount; ++k) {
        node_block& block = table->_pBlocks[k];
        node_blocks::forEachNodeInUse(block._pHead, block._nodes, [](node& n) { n._value.get()->~stored_value(); });
      }
    }
  }

  static void _releaseStorage(std::uint64_t word) noexcept {
    if (_isEmpty(word)) {
      return;
    }
    if (_isLarge(word)) {
      _releaseLargeValues(_large(word));
      Allocator::deallocateLarge(_large(word));
      return;
    }
    if constexpr (kHasValue && !std::is_trivially_destructible_v<stored_value>) {
      _withSmall(word, [](auto* table) {
        _forEachSmall(table, [](small_slot& slot) { slot._value.get()->~stored_value(); });
      });
    }
    Allocator::deallocateSmall(_smallAddress(word));
  }

  // Replaces the contents by a copy of other; the previous storage is freed last.
  void _assign(const hybrid_table& other) {
    if (this == &other) {
      return;
    }
    if (_isEmpty(other._word)) {
      if (!_isEmpty(_word)) {
        _releaseStorage(_word);
        _word = kEmptyCopyWord;
      }
      return;
    }
    std::uint64_t word;
    if (_isLarge(other._word)) {
      large_header* source = _large(other._word);
      word = _createLargeTable(source->_bucketCount, 0);
      large_header* table = _large(word);
      _forEachLarge(source, [table](Key* key, auto* value) {
        auto* place = _placeKey(table, *key, KeyTraits::hash(*key));
        if constexpr (kHasValue) {
          ::new (static_cast<void*>(place)) stored_value(*value);
        }
      });
      table->_entryCount = source->_entryCount;
    } else {
      const std::uint64_t capacity =
          _withSmall(other._word, [](auto* table) -> std::uint64_t { return table->_capacity; });
      word = _makeSmall(capacity);
      _rehashSmall(other._word, word, [](small_slot& to, small_slot& from) {
        if constexpr (kHasValue) {
          ::new (static_cast<void*>(to._value.get())) stored_value(*from._value.get());
        }
      });
    }
    const std::uint64_t previous = _word;
    _word = word;
    _releaseStorage(previous);
  }
};

}  // namespace bex::base::hybrid_detail
