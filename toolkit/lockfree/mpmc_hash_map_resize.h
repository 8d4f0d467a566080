#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/mpmc_hash_map_table.h"

// The steps of an `mpmc_hash_map` resize that do not depend on the map object: the sizes it chooses, the
// freezing of the old table, the moving of entries into the new one, and the wait for the resize right.
// Include the map's header instead.
namespace bex::lockfree::_mpmc_hash_map_detail {

// 1 for n = 1, else the smallest power of two not below n. Ends the process with "allocate failed: out of
// memory" when no 64-bit power of two is that large.
std::uint64_t roundUpToPowerOfTwo(std::uint64_t n) noexcept;

// The bucket count that a contraction of a table of `currentCount` buckets holding `size` entries in
// buckets of `slots` inline slots chooses, or 0 when it must be declined: a table with room for the
// entries inline at about one bucket each (the constants' first size when fewer than one bucket's worth
// remain), never below the map's first size, and only when that is smaller than the current table and
// has at least one bucket per entry.
std::uint64_t contractionTarget(std::uint64_t size, unsigned slots, std::uint64_t constantsBucketCount,
                                std::uint64_t initialBucketCount, std::uint64_t currentCount) noexcept;

// Ends the process: a parallel resize found no free chain node, which its sizing rule excludes.
[[noreturn]] void noNodeInParallelResize() noexcept;

// Returns once `resizing` reads 0: sleeps on the map's event word between tests, each sleep at most 1 ms,
// so a wake that is lost costs at most that. The first `expected` is taken before the first test, and the
// holder clears `resizing` before it advances the word, so no end of resize is missed.
template <typename Event>
void waitForResizeToComplete(const std::atomic<std::uint64_t>& resizing, Event& event) noexcept {
  unsigned expected = event.expected();
  while (resizing.load(std::memory_order_acquire) != 0) {
    const timespec timeout{0, 1000000};
    event._wait(expected, &timeout);
  }
}

// Moving entries from a frozen table into a new one, for a layout, an allocator and the hash of the key
// words (`HashOf::hash(const std::uint64_t (&)[1])`). Entries move bit for bit with their references: the
// old table is then freed without releasing anything, and a new table that is abandoned likewise.
template <typename Layout, typename Allocator, typename HashOf>
struct table_mover {
  using ops = table_ops<Layout, Allocator>;
  using table_data = typename Layout::table_data;
  using bucket_type = typename Layout::bucket_type;
  using segment_value_type = typename Layout::segment_value_type;

  // Locks every bucket of `table` in index order, waiting for writers that hold one. Afterwards nothing
  // in the table changes until it is freed or thawed.
  static void freeze(table_data* table) noexcept {
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      ops::lockWaiting(table->_pBucket[i]);
    }
    storeWord(table->_frozen, 1);
  }

  // Unlocks every bucket of a frozen table, versions unchanged; the table stops counting as frozen first.
  static void thaw(table_data* table) noexcept {
    storeWord(table->_frozen, 0);
    for (std::uint64_t i = 0; i < table->_bucketCount; ++i) {
      ops::unlock(table->_pBucket[i]);
    }
  }

  // Calls move(key words, value words) for every entry of old buckets [first, end), in index order: inline
  // slots first, then the chain from its head.
  template <typename Move>
  static bool forEachEntry(const table_data* table, std::uint64_t first, std::uint64_t end, Move&& move) noexcept {
    for (std::uint64_t i = first; i < end; ++i) {
      const bucket_type& bucket = table->_pBucket[i];
      const std::uint64_t count = loadWord(bucket._state) & bs_state_embed_count_mask;
      for (std::uint64_t k = 0; k < count && k < Layout::S; ++k) {
        if (!move(bucket._key[k], bucket._value[k])) {
          return false;
        }
      }
      for (const segment_value_type* node = loadLink(bucket._pHead); node != nullptr; node = loadLink(node->_pNext)) {
        if (!move(node->_key, node->_value)) {
          return false;
        }
      }
    }
    return true;
  }

  // Moves every entry of `from` into the unpublished `to`, with plain stores and no versions. False when
  // `to` runs out of chain nodes; `to` must then be freed and a larger one tried.
  static bool moveAll(const table_data* from, table_data* to) noexcept {
    return forEachEntry(from, 0, from->_bucketCount,
                        [to](const auto& key, const auto& value) { return placeUnpublished(to, key, value); });
  }

  // Moves the entries of old buckets [first, end) into `to` under its bucket locks, so that several
  // threads may fill `to` at once. `to` is a power-of-two multiple of the old table with at least as many
  // node blocks, so each new bucket receives the entries of one old bucket and nodes cannot run out; if
  // they do, the process ends.
  static void moveRange(const table_data* from, std::uint64_t first, std::uint64_t end, table_data* to) noexcept {
    forEachEntry(from, first, end, [to](const auto& key, const auto& value) {
      placeLocked(to, key, value);
      return true;
    });
  }

 private:
  template <typename KeyWords, typename ValueWords>
  static void fill(KeyWords& keyTo, ValueWords& valueTo, const KeyWords& key, const ValueWords& value) noexcept {
    moveWords(valueTo, value);
    moveWords(keyTo, key);
  }

  template <typename KeyWords, typename ValueWords>
  static bool placeUnpublished(table_data* to, const KeyWords& key, const ValueWords& value) noexcept {
    const std::uint64_t hash = HashOf::hash(key);
    bucket_type& bucket = ops::bucketOf(to, hash);
    const std::uint64_t state = ops::loadState(bucket);
    const std::uint64_t count = state & bs_state_embed_count_mask;
    if (count < Layout::S) {
      fill(bucket._key[count], bucket._value[count], key, value);
      ops::storeState(bucket, state + (bs_state_embed_active_bit << count) + bs_state_embed_counter);
      return true;
    }
    segment_value_type* node = ops::takeNode(to, hash);
    if (node == nullptr) {
      return false;
    }
    fill(node->_key, node->_value, key, value);
    storeLink(node->_pNext, loadLink(bucket._pHead));
    storeLink(bucket._pHead, node);
    ops::storeState(bucket, state | bs_state_list_active_bit);
    return true;
  }

  template <typename KeyWords, typename ValueWords>
  static void placeLocked(table_data* to, const KeyWords& key, const ValueWords& value) noexcept {
    const std::uint64_t hash = HashOf::hash(key);
    bucket_type& bucket = ops::bucketOf(to, hash);
    const std::uint64_t state = ops::lockWaiting(bucket);
    const std::uint64_t count = state & bs_state_embed_count_mask;
    if (count < Layout::S) {
      fill(bucket._key[count], bucket._value[count], key, value);
      ops::storeState(bucket,
                      (state | (bs_state_embed_active_bit << count)) + bs_state_counter + bs_state_embed_counter);
      return;
    }
    segment_value_type* node = ops::takeNode(to, hash);
    if (node == nullptr) {
      noNodeInParallelResize();
    }
    fill(node->_key, node->_value, key, value);
    storeLink(node->_pNext, loadLink(bucket._pHead));
    storeLink(bucket._pHead, node);
    ops::storeState(bucket, (state | bs_state_list_active_bit) + bs_state_counter);
  }
};

}  // namespace bex::lockfree::_mpmc_hash_map_detail
