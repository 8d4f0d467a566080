#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "toolkit/lockfree/mpmc_hash_map_constants.h"
#include "toolkit/lockfree/mpmc_hash_map_resize.h"
#include "toolkit/lockfree/mpmc_hash_map_retire.h"
#include "toolkit/lockfree/mpmc_hash_map_table.h"
#include "toolkit/lockfree/mpmc_hash_map_traits.h"
#include "toolkit/lockfree/mpmc_hash_map_words.h"
#include "toolkit/sync/mpmc_event_waiter.h"
#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/system/pause.h"

namespace bex::lockfree {

// The concurrent hash map behind the server's shared registries: any number of threads look up, insert,
// update and erase at once.
//
// Readers take no lock and write nothing shared: they read a bucket's flag word, the entry, and the word
// again, and trust what they read only when the word did not change. Writers lock one bucket at a time
// with a compare-and-swap on its flag word and publish each change with one store that advances the
// word's version. An entry lives in one of its bucket's inline slots or in a chain node of the table's
// own node pool; nothing is allocated per entry. When an insert finds no free node anywhere, one thread
// takes the map's resize right and replaces the table by a larger one while the others read on; the old
// table is freed once the thread tracker of the map type has seen every thread that was inside an
// operation on this map leave it.
//
// Keys are one word (`unsigned long`, `void*`, `zarn::zarn_string`); values are held by value in 1, 2 or
// 4 words (integers, pointers, records, `bex::intrusive_pointer`, `zarn::zarn_string`, pairs). The map
// holds one reference on every key and value that counts references. A key or value that leaves the map
// while readers may still be copying it (erase, a replacing update) waits in the removing thread's retire
// list and is released with its batch after the tracker's grace period for this map, so a reader never
// takes a reference on a released object and a removal does not wait for readers itself.
//
// Template parameters: `Unique` is an empty tag that makes each kind of table a type of its own, with its
// own tracker; `Constants` (mpmc_hash_map_constants.h) the sizes; `Traits` (mpmc_hash_map_traits.h) the
// hashing, memory, parallel moving, reclamation and update behaviour.
//
// Rules for callers: operations on maps of one type never nest on a thread (a visitor or a value's release
// must not call into a map of the same type); iteration is only for a map that nobody changes meanwhile;
// the destructor runs when no other thread uses the map.
template <typename Key, typename Value, typename Unique, typename Constants = mpmc_hash_map_constants<16, 2>,
          typename Traits = mpmc_hash_map_traits<Key, Value>>
class alignas(128) mpmc_hash_map {
  using constants = _mpmc_hash_map_detail::constants_view<Constants>;
  using key_traits = typename Traits::key_traits;
  using allocator = typename Traits::allocator;
  using parallel_traits = typename Traits::parallel_traits;
  using impl_traits = typename Traits::impl_traits;
  using key_image = _mpmc_hash_map_detail::slot_image<Key>;
  using value_image = _mpmc_hash_map_detail::slot_image<Value>;
  using layout = _mpmc_hash_map_detail::table_layout<_mpmc_hash_map_detail::slot_words<Value>::count>;
  using ops = _mpmc_hash_map_detail::table_ops<layout, allocator>;

  static_assert(_mpmc_hash_map_detail::slot_words<Key>::count == 1, "keys are one word");

  struct key_hash {
    static std::uint64_t hash(const std::uint64_t (&words)[1]) noexcept {
      return key_traits::hash(key_image::load(words).object());
    }
  };
  using mover = _mpmc_hash_map_detail::table_mover<layout, allocator, key_hash>;

 public:
  using key_type = Key;
  using mapped_type = Value;
  using unique_type = Unique;
  using table_data = typename layout::table_data;
  using bucket_type = typename layout::bucket_type;
  using segment_type = typename layout::segment_type;
  using segment_value_type = typename layout::segment_value_type;
  using tracker_type = typename Traits::reclaim_traits::template tracker<mpmc_hash_map>;

  static constexpr unsigned S = layout::S;  // inline slots per bucket
  static constexpr unsigned N = layout::N;  // chain nodes per block
  static constexpr bool holds_references = _mpmc_hash_map_detail::slot_words<Key>::holds_references ||
                                           _mpmc_hash_map_detail::slot_words<Value>::holds_references;

  class const_iterator;

  // A map with its first table of the constants' bucket count.
  mpmc_hash_map() : mpmc_hash_map(constants::bucket_count) {}

  // A map whose first table has `initialBucketCount` buckets, raised to a power of two; 0 makes no table
  // until `resize` (or the first write, which takes the constants' count).
  explicit mpmc_hash_map(std::uint64_t initialBucketCount) {
    if constexpr (parallel_traits::parallel) {
      _parallelResizeFunction = [this](std::uint64_t first, std::uint64_t end, void* newTable) {
        _parallelResize(first, end, newTable);
      };
    }
    if (initialBucketCount != 0) {
      const std::uint64_t count = _mpmc_hash_map_detail::roundUpToPowerOfTwo(initialBucketCount);
      _initialBucketCount.store(count, std::memory_order_relaxed);
      _pTable.store(_createTable(count), std::memory_order_release);
    }
  }

  // Releases every key and value still held and frees the table; no other thread may use the map. Also
  // releases what this thread removed from maps of this type (`_releaseRetired`).
  ~mpmc_hash_map() {
    _size.store(0, std::memory_order_relaxed);
    if (table_data* table = _pTable.exchange(nullptr)) {
      _destroyTable(table);
    }
    _releaseRetired();
  }

  mpmc_hash_map(const mpmc_hash_map&) = delete;
  mpmc_hash_map& operator=(const mpmc_hash_map&) = delete;

  // True when `key` is present; `value` then holds a copy of its value (an intrusive pointer with its own
  // reference, the object it held before released). False when the key was absent at some moment of the
  // call; `value` is then unchanged.
  bool find(const Key& key, Value& value) const {
    value_image image;
    const std::uint64_t hash = key_traits::hash(key);
    const std::uint64_t exitValue = tracker_type::enter(this);
    if (!_lookup(key, hash, &image)) {
      tracker_type::leave(exitValue);
      return false;
    }
    // The reference is taken inside the tracked section, where no value this thread could have read has
    // been released yet; what `value` held is released after leaving it.
    Value copy(image.object());
    tracker_type::leave(exitValue);
    value = std::move(copy);
    return true;
  }

  // True when `key` is present.
  bool contains(const Key& key) const noexcept {
    const std::uint64_t hash = key_traits::hash(key);
    const std::uint64_t exitValue = tracker_type::enter(this);
    const bool found = _lookup(key, hash, nullptr);
    tracker_type::leave(exitValue);
    return found;
  }

  // Adds the entry when `key` is absent (true); otherwise changes nothing and takes no reference (false).
  // Callers that only need the entry present may ignore the result.
  bool insert(const Key& key, const Value& value) {
    const std::uint64_t hash = key_traits::hash(key);
    for (;;) {
      const held_bucket held = _acquireBucket(hash);
      if (_locate(held, key).found()) {
        ops::storeState(*held.bucket, held.state);
        return false;
      }
      if (_place(held, hash, key, value)) {
        return true;
      }
      _growFrom(held);
    }
  }

  // Adds the entry when `key` is absent (true); otherwise stores the value that the implementation traits
  // make of the stored and the given one (by default the given one) and releases the replaced value (false).
  bool update(const Key& key, const Value& value) {
    const std::uint64_t hash = key_traits::hash(key);
    for (;;) {
      const held_bucket held = _acquireBucket(hash);
      const location at = _locate(held, key);
      if (at.found()) {
        _replaceValue(held, at, value);
        return false;
      }
      if (_place(held, hash, key, value)) {
        return true;
      }
      _growFrom(held);
    }
  }

  // Removes the entry of `key`: 1, or 0 when it was absent (nothing changed then). A map that contracts
  // shrinks back to its first size when this removes its last entry.
  std::uint64_t erase(const Key& key) { return _erase(key, nullptr); }

  // The same; on 1, `value` receives a copy of the removed value (an intrusive pointer with a reference of
  // its own, while the map's waits in the retire list); on 0 it is untouched.
  std::uint64_t erase(const Key& key, Value& value) { return _erase(key, &value); }

  // Calls visitor(key, value) once for every entry, each bucket locked while its entries are visited and
  // no table replaced meanwhile. Writers of the map wait until it returns; readers go on. The visitor must
  // not change this map. An exception from the visitor unlocks the bucket, gives the resize right back and
  // travels on.
  template <typename Visitor>
  void visit(Visitor&& visitor) {
    _takeResizeRight();
    const resize_right right(*this);
    table_data* table = _pTable.load(std::memory_order_acquire);
    if (table == nullptr) {
      return;
    }
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      bucket_type& bucket = table->_pBucket[i];
      const bucket_lock lock(bucket, ops::lockWaiting(bucket));
      const std::uint64_t state = lock.state;
      const std::uint64_t count = state & _mpmc_hash_map_detail::bs_state_embed_count_mask;
      for (std::uint64_t k = 0; k < count && k < S; ++k) {
        if ((state & (_mpmc_hash_map_detail::bs_state_embed_active_bit << k)) != 0) {
          visitor(key_image::load(bucket._key[k]).object(), value_image::load(bucket._value[k]).object());
        }
      }
      for (segment_value_type* node = bucket._pHead; node != nullptr; node = node->_pNext) {
        visitor(key_image::load(node->_key).object(), value_image::load(node->_value).object());
      }
    }
  }

  // Empties the map: a new table of the constants' bucket count replaces the current one, whose entries
  // are released once no reader can reach them. Writers that hold a bucket of the old table finish first.
  void clear() { _replaceTable(constants::bucket_count); }

  // Empties the map for good at its owner's shutdown: as `clear`, but no table takes the old one's place,
  // and what this thread removed from maps of this type is released too (`_releaseRetired`). The map must
  // not be used afterwards.
  void drop() {
    _replaceTable(0);
    _releaseRetired();
  }

  // Sizes the table for about `n` keys: asks for `n` buckets raised to a power of two (the constants'
  // count for 0). A request below the current count shrinks only as far as the entries allow; one below
  // the entry count is ignored. On a map without a table, creates its first table of that size (without
  // the resize right: only while no other thread uses the map).
  void resize(std::uint64_t n) {
    if (_pTable.load(std::memory_order_acquire) == nullptr) {
      if (n != 0) {
        const std::uint64_t count = _mpmc_hash_map_detail::roundUpToPowerOfTwo(n);
        _initialBucketCount.store(count, std::memory_order_relaxed);
        _pTable.store(_createTable(count), std::memory_order_release);
        _resizing.store(0, std::memory_order_release);
        _size.store(0, std::memory_order_relaxed);
      }
      return;
    }
    const std::uint64_t target = n == 0 ? constants::bucket_count : _mpmc_hash_map_detail::roundUpToPowerOfTwo(n);
    for (;;) {
      if (target == bucket_count()) {
        return;
      }
      if (_tryTakeResizeRight()) {
        const resize_right right(*this);
        if (target >= _size.load(std::memory_order_relaxed)) {
          _resize(target);
        }
        return;
      }
      _waitForResizeToComplete();
    }
  }

  std::uint64_t size() const noexcept { return _size.load(std::memory_order_relaxed); }
  bool empty() const noexcept { return size() == 0; }
  // Entries the current table can hold: its inline slots and chain nodes.
  std::uint64_t capacity() const noexcept { return _capacity.load(std::memory_order_relaxed); }
  // Bytes of the current table's bucket-and-node memory as allocated.
  std::uint64_t memoryByteCount() const noexcept { return _memoryByteCount.load(std::memory_order_relaxed); }
  std::uint64_t initialBucketCount() const noexcept { return _initialBucketCount.load(std::memory_order_relaxed); }
  // Buckets of the current table; 0 without one. Read inside the tracked section, since a resize may free
  // the table meanwhile; not for a thread inside another operation on a map of this type.
  std::uint64_t bucket_count() const noexcept {
    const std::uint64_t exitValue = tracker_type::enter(this);
    const table_data* table = _pTable.load(std::memory_order_acquire);
    const std::uint64_t count = table != nullptr ? table->_bucketCount : 0;
    tracker_type::leave(exitValue);
    return count;
  }
  // The current table, for diagnostics and tests; valid only while no resize can replace it.
  const table_data* table() const noexcept { return _pTable.load(std::memory_order_acquire); }

  const_iterator begin() const noexcept {
    const_iterator it;
    it._pHashMap = this;
    _setToBegin(it);
    return it;
  }
  const_iterator end() const noexcept { return const_iterator(); }

  // Sets `it`, whose `_pHashMap` is this map, to the first entry, or to the end when there is none.
  void _setToBegin(const_iterator& it) const noexcept {
    if (size() == 0) {
      it = const_iterator();
      return;
    }
    it._bucketIndex = 0;
    it._embedIndex = 0;
    it._pSegmentValue = nullptr;
    if (_inlineCount(_pTable.load(std::memory_order_acquire)->_pBucket[0]) == 0) {
      _nextBucket(it);
    }
  }

  // A new, empty table of `count` buckets (a power of two); records its size and capacity in the map.
  // Only for a thread that owns the map or holds the resize right.
  table_data* _createTable(std::uint64_t count) {
    table_data* table = ops::create(count, constants::max_segment_count);
    _memoryByteCount.store(table->_memoryByteCount, std::memory_order_relaxed);
    _capacity.store(layout::capacityFor(count, table->_segmentCount), std::memory_order_relaxed);
    return table;
  }

  // Releases every key and value that `table` holds and frees it. Only for a table that no thread can
  // reach any more.
  void _destroyTable(table_data* table) noexcept {
    if constexpr (holds_references) {
      for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
        bucket_type& bucket = table->_pBucket[i];
        const std::uint64_t state = bucket._state;
        const std::uint64_t count = state & _mpmc_hash_map_detail::bs_state_embed_count_mask;
        for (std::uint64_t k = 0; k < count && k < S; ++k) {
          if ((state & (_mpmc_hash_map_detail::bs_state_embed_active_bit << k)) != 0) {
            _releaseWords(bucket._key[k], bucket._value[k]);
          }
        }
      }
      ops::forEachNodeInUse(table, [](segment_value_type& node) { _releaseWords(node._key, node._value); });
    }
    ops::free(table);
  }

  // Releases, after a grace period, the keys and values that the calling thread removed from maps of this
  // type and that still wait in its retire list. Other threads' lists go at their next batch or their end.
  static void _releaseRetired() noexcept {
    if constexpr (holds_references) {
      retire_list::local().release();
    }
  }

  // The wake of the threads waiting for the resize right: advances the event word and wakes them all.
  void _signalResizeComplete() noexcept { _resizeEvent.notifyAll(); }

  // Returns once the resize right is free. Only for a thread that holds no bucket of this map.
  void _waitForResizeToComplete() noexcept { _mpmc_hash_map_detail::waitForResizeToComplete(_resizing, _resizeEvent); }

 private:
  using retire_list =
      _mpmc_hash_map_detail::retire_list<tracker_type, key_image, value_image, typename Traits::reclaim_traits>;

  // Publishes a new, empty table of `count` buckets (none for 0) in place of the current table and
  // releases the old one once the tracker has seen every reader leave. The new table is made only under
  // the resize right, so the map's figures describe the table it installs.
  void _replaceTable(std::uint64_t count) {
    _takeResizeRight();
    const resize_right right(*this);
    table_data* old = _pTable.load(std::memory_order_acquire);
    if (old != nullptr) {
      mover::freeze(old);
    }
    _size.store(0, std::memory_order_relaxed);
    _pTable.store(count != 0 ? _createTable(count) : nullptr, std::memory_order_release);
    if (old != nullptr) {
      tracker_type::wait(reinterpret_cast<std::uintptr_t>(this));
      _destroyTable(old);
    }
  }
  friend class const_iterator;

  enum class outcome { hit, miss, retry };

  // A bucket locked by this thread: the table it belongs to and its flag word as it was before the lock.
  struct held_bucket {
    table_data* table;
    bucket_type* bucket;
    std::uint64_t state;
  };

  // Where a key sits in a held bucket: inline slot `slot`, or chain node `node` reached through `link`.
  struct location {
    std::uint64_t slot = 0;
    segment_value_type* node = nullptr;
    segment_value_type** link = nullptr;
    bool present = false;

    bool found() const noexcept { return present; }
  };

  // Holds the resize right for a scope: gives it back and wakes the waiters on every way out.
  struct resize_right {
    explicit resize_right(mpmc_hash_map& map) noexcept : _map(map) {}
    ~resize_right() {
      _map._resizing.store(0, std::memory_order_release);
      _map._signalResizeComplete();
    }
    resize_right(const resize_right&) = delete;
    resize_right& operator=(const resize_right&) = delete;

    mpmc_hash_map& _map;
  };

  // Holds a bucket for `visit`: unlocks it, version unchanged, on every way out.
  struct bucket_lock {
    bucket_lock(bucket_type& locked, std::uint64_t before) noexcept : bucket(locked), state(before) {}
    ~bucket_lock() { ops::storeState(bucket, state); }
    bucket_lock(const bucket_lock&) = delete;
    bucket_lock& operator=(const bucket_lock&) = delete;

    bucket_type& bucket;
    const std::uint64_t state;
  };

  static std::uint64_t _inlineCount(const bucket_type& bucket) noexcept {
    return ops::loadState(bucket) & _mpmc_hash_map_detail::bs_state_embed_count_mask;
  }

  static bool _keyEquals(const std::uint64_t (&words)[1], const Key& key) noexcept {
    return key_traits::equal(key_image::load(words).object(), key);
  }

  static void _releaseWords(const std::uint64_t (&key)[1],
                            const std::uint64_t (&value)[_mpmc_hash_map_detail::slot_words<Value>::count]) noexcept {
    key_image::load(key).destroy();
    value_image::load(value).destroy();
  }

  // ---- readers ----

  // Looks the key up, attempt after attempt, inside the caller's tracked section; on a hit `out` (when
  // given) holds the image of the value as validated.
  bool _lookup(const Key& key, std::uint64_t hash, value_image* out) const noexcept {
    for (;;) {
      const table_data* table = _pTable.load(std::memory_order_acquire);
      if (table == nullptr) {
        return false;
      }
      switch (_attempt(table, ops::bucketOf(table, hash), key, out)) {
        case outcome::hit:
          return true;
        case outcome::miss:
          return false;
        case outcome::retry:
          break;
      }
    }
  }

  // One reading of a bucket, validated against its flag word. An inline hit counts from a locked word too
  // (a writer hides a slot before it rewrites it). The chain is read only under an unlocked word, or the
  // locked word of a frozen table: a writer's lock leaves the word unchanged while the writer rewrites
  // chain values in place and gives unlinked nodes back to the free list, where they keep keys released
  // long ago, so under its lock the attempt starts again before it reads any node. Every chain link is
  // validated before the node it names is read. A miss counts only from an unlocked word.
  outcome _attempt(const table_data* table, const bucket_type& bucket, const Key& key,
                   value_image* out) const noexcept {
    using namespace _mpmc_hash_map_detail;
    const std::uint64_t state = ops::loadState(bucket);
    const std::uint64_t count = state & bs_state_embed_count_mask;
    for (std::uint64_t k = 0; k < count && k < S; ++k) {
      if (!_keyEquals(bucket._key[k], key)) {
        continue;
      }
      if ((state & (bs_state_embed_active_bit << k)) == 0) {
        return _missIfStable(bucket, state);
      }
      if (out != nullptr) {
        *out = value_image::load(bucket._value[k]);
      }
      return ops::loadState(bucket) == state ? outcome::hit : outcome::retry;
    }
    if (count == S) {
      for (const segment_value_type* node = loadLink(bucket._pHead); node != nullptr; node = loadLink(node->_pNext)) {
        if (!_chainReadable(table, bucket, state)) {
          return outcome::retry;
        }
        if (_keyEquals(node->_key, key)) {
          if (out != nullptr) {
            *out = value_image::load(node->_value);
          }
          return _chainReadable(table, bucket, state) ? outcome::hit : outcome::retry;
        }
      }
    }
    return _missIfStable(bucket, state);
  }

  // Whether the chain as read so far under `state` can be trusted: the word is unchanged and either
  // unlocked or locked by the freeze of a resize.
  static bool _chainReadable(const table_data* table, const bucket_type& bucket, std::uint64_t state) noexcept {
    if ((state & _mpmc_hash_map_detail::bs_state_lock_bit) == 0) {
      return ops::loadState(bucket) == state;
    }
    return _frozenSince(table, bucket, state);
  }

  // Whether the lock of `state` is the freeze of a resize: the table is frozen and the word, read again
  // after the mark, still holds that lock (a writer's lock would have been released before the freeze,
  // and a thaw clears the mark before it unlocks).
  static bool _frozenSince(const table_data* table, const bucket_type& bucket, std::uint64_t state) noexcept {
    return _mpmc_hash_map_detail::loadWord(table->_frozen) != 0 && ops::loadState(bucket) == state;
  }

  static outcome _missIfStable(const bucket_type& bucket, std::uint64_t state) noexcept {
    const bool stable = (state & _mpmc_hash_map_detail::bs_state_lock_bit) == 0 && ops::loadState(bucket) == state;
    return stable ? outcome::miss : outcome::retry;
  }

  // ---- writers ----

  // Locks the bucket of `hash` in the current table. Sleeps while a resize runs; yields while another
  // writer holds the bucket; starts again when the table was replaced under it. The thread is inside the
  // tracked section only while it may touch a table it holds no lock on: a resize locks every bucket of
  // the table it replaces, so a held bucket keeps its table alive.
  held_bucket _acquireBucket(std::uint64_t hash) {
    for (;;) {
      while (_resizing.load(std::memory_order_acquire) != 0) {
        system::hard_pause();
      }
      for (;;) {
        const std::uint64_t exitValue = tracker_type::enter(this);
        table_data* table = _pTable.load(std::memory_order_acquire);
        if (table == nullptr) {
          tracker_type::leave(exitValue);
          _installFirstTable();
          continue;
        }
        bucket_type& bucket = ops::bucketOf(table, hash);
        const std::uint64_t state = ops::loadState(bucket);
        if ((state & _mpmc_hash_map_detail::bs_state_lock_bit) != 0) {
          system::sched_yield();
          tracker_type::leave(exitValue);
          break;
        }
        if (_pTable.load(std::memory_order_acquire) != table || !ops::lockState(bucket, state)) {
          tracker_type::leave(exitValue);
          if (_resizing.load(std::memory_order_acquire) != 0) {
            break;
          }
          continue;
        }
        tracker_type::leave(exitValue);
        return held_bucket{table, &bucket, state};
      }
    }
  }

  // The key's place in a held bucket: the inline slots in order, then the chain.
  static location _locate(const held_bucket& held, const Key& key) noexcept {
    bucket_type& bucket = *held.bucket;
    const std::uint64_t count = held.state & _mpmc_hash_map_detail::bs_state_embed_count_mask;
    for (std::uint64_t k = 0; k < count && k < S; ++k) {
      if (_keyEquals(bucket._key[k], key)) {
        return location{k, nullptr, nullptr, true};
      }
    }
    segment_value_type** link = &bucket._pHead;
    for (segment_value_type* node = *link; node != nullptr; link = &node->_pNext, node = *link) {
      if (_keyEquals(node->_key, key)) {
        return location{0, node, link, true};
      }
    }
    return location{};
  }

  // Stores a new entry in a held bucket and unlocks it: inline when a slot is free, else at the head of
  // the chain in a node of the table's pool. False, bucket still held, when no node is free.
  bool _place(const held_bucket& held, std::uint64_t hash, const Key& key, const Value& value) {
    using namespace _mpmc_hash_map_detail;
    bucket_type& bucket = *held.bucket;
    const std::uint64_t count = held.state & bs_state_embed_count_mask;
    if (count < S) {
      value_image::copyOf(value).storeTo(bucket._value[count]);
      key_image::copyOf(key).storeTo(bucket._key[count]);
      _size.fetch_add(1);
      ops::storeState(bucket,
                      (held.state | (bs_state_embed_active_bit << count)) + bs_state_counter + bs_state_embed_counter);
      return true;
    }
    segment_value_type* node = ops::takeNode(held.table, hash);
    if (node == nullptr) {
      return false;
    }
    value_image::copyOf(value).storeTo(node->_value);
    key_image::copyOf(key).storeTo(node->_key);
    storeLink(node->_pNext, bucket._pHead);
    storeLink(bucket._pHead, node);
    _size.fetch_add(1);
    ops::storeState(bucket, (held.state | bs_state_list_active_bit) + bs_state_counter);
    return true;
  }

  // The table has no free node for a held bucket: claims the resize right before letting the bucket go,
  // so that every writer stopped by the same exhaustion loses the claim and one resize serves them all.
  void _growFrom(const held_bucket& held) {
    const bool won = _tryTakeResizeRight();
    ops::storeState(*held.bucket, held.state);
    if (!won) {
      _waitForResizeToComplete();
      return;
    }
    const resize_right right(*this);
    std::uint64_t count = 0;
    if (__builtin_mul_overflow(_pTable.load(std::memory_order_acquire)->_bucketCount, constants::expand_factor,
                               &count)) {
      _mpmc_hash_map_detail::outOfMemory();
    }
    _resize(count);
  }

  // Replaces the value of a present key in a held bucket and unlocks it. An inline slot is hidden while its
  // words change, so no reader takes a half-written value; the replaced value goes to the retire list.
  void _replaceValue(const held_bucket& held, const location& at, const Value& value) {
    using namespace _mpmc_hash_map_detail;
    bucket_type& bucket = *held.bucket;
    std::uint64_t(&words)[slot_words<Value>::count] = at.node != nullptr ? at.node->_value : bucket._value[at.slot];
    value_image old = value_image::load(words);
    if (at.node == nullptr) {
      ops::storeState(bucket,
                      ((held.state | bs_state_lock_bit) & ~(bs_state_embed_active_bit << at.slot)) + bs_state_counter);
      value_image::copyOf(impl_traits::updatedValue(old.object(), value)).storeTo(words);
      ops::storeState(bucket, held.state + 2 * bs_state_counter);
    } else {
      value_image::copyOf(impl_traits::updatedValue(old.object(), value)).storeTo(words);
      ops::storeState(bucket, held.state + bs_state_counter);
    }
    if constexpr (slot_words<Value>::holds_references) {
      retire_list::local().retire(reinterpret_cast<std::uintptr_t>(this), nullptr, old);
    }
  }

  std::uint64_t _erase(const Key& key, Value* out) {
    using namespace _mpmc_hash_map_detail;
    const held_bucket held = _acquireBucket(key_traits::hash(key));
    bucket_type& bucket = *held.bucket;
    const std::uint64_t bucketCount = held.table->_bucketCount;
    const location at = _locate(held, key);
    if (!at.found()) {
      ops::storeState(bucket, held.state);
      return 0;
    }
    key_image oldKey = key_image::load(at.node != nullptr ? at.node->_key : bucket._key[at.slot]);
    value_image oldValue = value_image::load(at.node != nullptr ? at.node->_value : bucket._value[at.slot]);
    const std::uint64_t size = at.node != nullptr ? _removeNode(held, at) : _removeInline(held, at.slot);
    if (out != nullptr) {
      *out = oldValue.object();
    }
    if constexpr (holds_references) {
      retire_list::local().retire(reinterpret_cast<std::uintptr_t>(this), &oldKey, oldValue);
    }
    if constexpr (constants::contracts) {
      if (size == 0 && _initialBucketCount.load(std::memory_order_relaxed) < bucketCount) {
        _contract(_initialBucketCount.load(std::memory_order_relaxed));
      }
    }
    return 1;
  }

  // Unlinks the chain node of an entry, gives it back to its block and publishes; the entry count after.
  std::uint64_t _removeNode(const held_bucket& held, const location& at) noexcept {
    using namespace _mpmc_hash_map_detail;
    bucket_type& bucket = *held.bucket;
    storeLink(*at.link, loadLink(at.node->_pNext));
    ops::putNode(at.node);
    const std::uint64_t size = _size.fetch_sub(1) - 1;
    const std::uint64_t chainFlag = loadLink(bucket._pHead) == nullptr ? bs_state_list_active_bit : 0;
    ops::storeState(bucket, (held.state & ~chainFlag) + bs_state_counter);
    return size;
  }

  // Removes inline slot k, which is hidden first: the chain's first node refills it, or else the last
  // inline entry moves into it, so the slots stay packed. Publishes; the entry count after.
  std::uint64_t _removeInline(const held_bucket& held, std::uint64_t k) noexcept {
    using namespace _mpmc_hash_map_detail;
    bucket_type& bucket = *held.bucket;
    ops::storeState(bucket, ((held.state | bs_state_lock_bit) & ~(bs_state_embed_active_bit << k)) + bs_state_counter);
    if (segment_value_type* head = bucket._pHead; head != nullptr) {
      moveWords(bucket._key[k], head->_key);
      moveWords(bucket._value[k], head->_value);
      storeLink(bucket._pHead, head->_pNext);
      ops::putNode(head);
      const std::uint64_t size = _size.fetch_sub(1) - 1;
      const std::uint64_t chainFlag = bucket._pHead == nullptr ? bs_state_list_active_bit : 0;
      ops::storeState(bucket, (held.state & ~chainFlag) + 3 * bs_state_counter);
      return size;
    }
    const std::uint64_t last = (held.state & bs_state_embed_count_mask) - 1;
    if (last != k) {
      moveWords(bucket._key[k], bucket._key[last]);
      moveWords(bucket._value[k], bucket._value[last]);
    }
    const std::uint64_t size = _size.fetch_sub(1) - 1;
    ops::storeState(bucket, held.state + bs_state_counter - bs_state_embed_counter);
    return size;
  }

  // ---- the resize right ----

  bool _tryTakeResizeRight() noexcept {
    std::uint64_t expected = 0;
    return _resizing.compare_exchange_strong(expected, 1);
  }

  void _takeResizeRight() noexcept {
    while (!_tryTakeResizeRight()) {
      _waitForResizeToComplete();
    }
  }

  // A writer found no table (the map was made without one): installs the constants' first table.
  void _installFirstTable() {
    if (!_tryTakeResizeRight()) {
      _waitForResizeToComplete();
      return;
    }
    const resize_right right(*this);
    if (_pTable.load(std::memory_order_acquire) == nullptr) {
      _initialBucketCount.store(constants::bucket_count, std::memory_order_relaxed);
      _pTable.store(_createTable(constants::bucket_count), std::memory_order_release);
    }
  }

  // Asks for a table of `n` buckets after the map's last entry went; waits for a running resize and
  // decides again against what it finds then.
  void _contract(std::uint64_t n) {
    for (;;) {
      if (_tryTakeResizeRight()) {
        const resize_right right(*this);
        if (n >= _size.load(std::memory_order_relaxed)) {
          _resize(n);
        }
        return;
      }
      _waitForResizeToComplete();
      if (n < _size.load(std::memory_order_relaxed)) {
        return;
      }
    }
  }

  // ---- resizing; the caller holds the resize right, no bucket and no tracked section ----

  // Replaces the table by one of `n` buckets (n at or above the current count, a power of two), or, for a
  // smaller n, by the smaller table that the contraction rule allows, if any. The old table is frozen
  // first, so its entries and `_size` stay put while they move; the new one is published, and the old one
  // freed once no reader can still be in it.
  void _resize(std::uint64_t n) {
    table_data* old = _pTable.load(std::memory_order_acquire);
    mover::freeze(old);
    std::uint64_t count = n;
    if (n < old->_bucketCount) {
      count = _mpmc_hash_map_detail::contractionTarget(
          _size.load(std::memory_order_relaxed), S, constants::bucket_count,
          _initialBucketCount.load(std::memory_order_relaxed), old->_bucketCount);
      if (count == 0) {
        mover::thaw(old);
        return;
      }
    }
    table_data* table = _buildParallel(old, count);
    if (table == nullptr) {
      table = _buildSequential(old, count);
    }
    _pTable.store(table, std::memory_order_release);
    tracker_type::wait(reinterpret_cast<std::uintptr_t>(this));
    ops::free(old);
  }

  // A table of `count` buckets holding every entry of the frozen `old`; doubled until the entries fit the
  // node pool.
  table_data* _buildSequential(const table_data* old, std::uint64_t count) {
    for (;;) {
      table_data* table = _createTable(count);
      if (_size.load(std::memory_order_relaxed) == 0 || mover::moveAll(old, table)) {
        return table;
      }
      ops::free(table);
      if (__builtin_mul_overflow(count, std::uint64_t{2}, &count)) {
        _mpmc_hash_map_detail::outOfMemory();
      }
    }
  }

  // For maps whose traits move large growths on the parallel workers: the filled table, or null when the
  // growth is not large enough.
  table_data* _buildParallel(const table_data* old, std::uint64_t count) {
    if constexpr (parallel_traits::parallel) {
      if (count > old->_bucketCount && count > parallel_traits::min_bucket_count) {
        table_data* table = _createTable(count);
        parallel_traits::execute(old->_bucketCount, _parallelResizeFunction, table);
        return table;
      }
    }
    static_cast<void>(old);
    static_cast<void>(count);
    return nullptr;
  }

  // Moves the entries of old buckets [first, end) into the unpublished `newTable`; called by the parallel
  // executor, for contiguous sub-ranges that together cover the old table once.
  void _parallelResize(std::uint64_t first, std::uint64_t end, void* newTable) noexcept {
    if (first != end) {
      mover::moveRange(_pTable.load(std::memory_order_acquire), first, end, static_cast<table_data*>(newTable));
    }
  }

  void _nextBucket(const_iterator& it) const noexcept {
    const table_data* table = _pTable.load(std::memory_order_acquire);
    for (std::uint64_t i = it._bucketIndex + 1; i < table->_bucketCount; ++i) {
      if (_inlineCount(table->_pBucket[i]) != 0) {
        it._bucketIndex = i;
        it._embedIndex = 0;
        it._pSegmentValue = nullptr;
        return;
      }
    }
    it = const_iterator();
  }

  // Changed by any thread that takes a reference to a map shared through `bex::intrusive_pointer`.
  bex::atomic<std::uint64_t> _refs;
  std::atomic<table_data*> _pTable{nullptr};
  std::atomic<std::uint64_t> _memoryByteCount{0};
  std::atomic<std::uint64_t> _capacity{0};
  // Changed by every writer: kept off the line that every operation reads `_pTable` from, and off the
  // line of `_resizing`, which every writer reads.
  alignas(128) std::atomic<std::uint64_t> _size{0};
  alignas(128) std::atomic<std::uint64_t> _initialBucketCount{0};
  std::atomic<std::uint64_t> _resizing{0};
  sync::mpmc_event_waiter_t<1u> _resizeEvent;
  mpmc_hash_map_parallel_function _parallelResizeFunction;

  template <typename, typename>
  friend struct bex::intrusive_pointer_traits;
};

// Walks the entries of a map that no thread changes meanwhile: buckets in index order, in each its inline
// slots and then its chain. The end iterator has every field zero.
template <typename Key, typename Value, typename Unique, typename Constants, typename Traits>
class mpmc_hash_map<Key, Value, Unique, Constants, Traits>::const_iterator {
 public:
  using value_type = std::pair<Key, Value>;

  Key key() const noexcept { return key_image::load(_keyWords()).object(); }
  Value value() const noexcept { return value_image::load(_valueWords()).object(); }
  value_type operator*() const noexcept { return value_type(key(), value()); }

  // Advancing the end iterator leaves it at the end.
  const_iterator& operator++() noexcept {
    if (_pHashMap == nullptr) {
      return *this;
    }
    const bucket_type& bucket = _bucket();
    if (_pSegmentValue == nullptr) {
      if (_embedIndex + 1 < _inlineCount(bucket) && _embedIndex + 1 < S) {
        ++_embedIndex;
        return *this;
      }
      if (bucket._pHead != nullptr) {
        _pSegmentValue = bucket._pHead;
        return *this;
      }
    } else if (_pSegmentValue->_pNext != nullptr) {
      _pSegmentValue = _pSegmentValue->_pNext;
      return *this;
    }
    _pHashMap->_nextBucket(*this);
    return *this;
  }

  bool operator==(const const_iterator&) const noexcept = default;

  const mpmc_hash_map* _pHashMap = nullptr;
  std::uint64_t _bucketIndex = 0;
  std::uint64_t _embedIndex = 0;
  const segment_value_type* _pSegmentValue = nullptr;

 private:
  const bucket_type& _bucket() const noexcept {
    return _pHashMap->_pTable.load(std::memory_order_acquire)->_pBucket[_bucketIndex];
  }
  const std::uint64_t (&_keyWords() const noexcept)[1] {
    return _pSegmentValue != nullptr ? _pSegmentValue->_key : _bucket()._key[_embedIndex];
  }
  const auto& _valueWords() const noexcept {
    return _pSegmentValue != nullptr ? _pSegmentValue->_value : _bucket()._value[_embedIndex];
  }
};

}  // namespace bex::lockfree
