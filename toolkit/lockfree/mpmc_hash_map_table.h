#pragma once

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "toolkit/lockfree/mpmc_hash_map_words.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/spin_pause.h"

// The bucket table of `mpmc_hash_map`: its records, its sizes, where its memory comes from and its node
// pool. Include the map's header instead.
//
// A table is a power-of-two array of buckets, each a whole number of cache lines holding a flag word, the
// head of an overflow chain and S inline entries, followed in the same memory by node blocks: each a spin
// lock, the head of a free list and N chain nodes. Nothing is allocated per entry. Blocks lie on multiples
// of their own size, so the block of a node is found from the node's address alone.
namespace bex::lockfree {

// Where tables get their memory: 128-byte aligned heap blocks below 65536 bytes, anonymous mappings of
// whole pages from 65536 bytes on; given back by the same test on the recorded size. Owners may supply an
// allocator of their own with the same two members.
struct mpmc_hash_map_allocator {
  static constexpr std::uint64_t kMappingThreshold = 65536;

  // Zero-filled memory for at least `byteCount` bytes, 128-byte aligned; raises `byteCount` to the size
  // actually taken (whole pages when mapped). Ends the process when no memory can be had.
  static void* allocate(std::uint64_t& byteCount);
  // Gives back memory of `allocate`, with the byte count it reported.
  static void deallocate(void* memory, std::uint64_t byteCount) noexcept;
};

namespace _mpmc_hash_map_detail {

// Bits of a bucket's flag word.
inline constexpr std::uint64_t bs_state_embed_counter = 1;      // one inline entry
inline constexpr std::uint64_t bs_state_embed_count_mask = 7;   // bits 0-2: the inline count
inline constexpr std::uint64_t bs_state_embed_active_bit = 8;   // shifted left by k: slot k is published
inline constexpr std::uint64_t bs_state_list_active_bit = 128;  // the chain holds a node
inline constexpr std::uint64_t bs_state_lock_bit = 256;         // a writer (or a resize) holds the bucket
inline constexpr std::uint64_t bs_state_counter = 512;          // one version step

// Written into the links of free nodes while a table is torn down; no node address is 15.
inline constexpr std::uintptr_t kFreeNodeMarker = 15;

// Node blocks of a table of `bucketCount` buckets: one per bucket up to 8, then 8 up to 2047 buckets, one
// per 128 buckets below 4194304, one per 32 from there on, at most `maxSegmentCount` (0: no bound).
std::uint64_t segmentCountFor(std::uint64_t bucketCount, std::uint64_t maxSegmentCount) noexcept;

// Bytes of the bucket-and-block memory: the buckets, the blocks and one block more, which leaves room to
// start the first block on a multiple of the block size. Ends the process with "allocate failed: out of
// memory" when the size cannot be represented.
std::uint64_t tableByteCount(std::uint64_t bucketCount, std::uint64_t segmentCount, std::uint64_t bucketByteCount,
                             std::uint64_t blockByteCount) noexcept;

// Ends the process with "allocate failed: out of memory".
[[noreturn]] void outOfMemory() noexcept;

// The bucket forms: inline slots S, nodes per block N, by the number of 64-bit words of a value.
template <std::size_t ValueWords>
struct bucket_form;

template <>
struct bucket_form<1> {  // 64-byte buckets, 400-byte blocks
  static constexpr unsigned slots = 3;
  static constexpr unsigned nodes = 16;
};

template <>
struct bucket_form<2> {  // 128-byte buckets, 240-byte blocks
  static constexpr unsigned slots = 4;
  static constexpr unsigned nodes = 7;
};

template <>
struct bucket_form<4> {  // 192-byte buckets, 784-byte blocks
  static constexpr unsigned slots = 3;
  static constexpr unsigned nodes = 16;
};

// The records of a table whose keys are one word and whose values are `ValueWords` words.
template <std::size_t ValueWords>
struct table_layout {
  static constexpr unsigned S = bucket_form<ValueWords>::slots;
  static constexpr unsigned N = bucket_form<ValueWords>::nodes;

  // A chain node: on its block's free list or in exactly one bucket's chain.
  struct segment_value_type {
    segment_value_type* _pNext;
    std::uint64_t _key[1];
    std::uint64_t _value[ValueWords];
  };

  struct alignas(64) bucket_type {
    std::uint64_t _state;
    segment_value_type* _pHead;
    std::uint64_t _key[S][1];
    std::uint64_t _value[S][ValueWords];
  };

  struct segment_type {
    std::uint64_t _lock;         // 0 free, 1 held; guards `_pHead` and the links of free nodes
    segment_value_type* _pHead;  // first free node, or null
    segment_value_type _nodes[N];
  };

  // One table's record, in a 128-byte aligned block of its own.
  struct table_data {
    std::uint64_t _bucketMask;
    std::uint64_t _bucketCount;
    std::uint64_t _segmentCount;
    std::uint64_t _memoryByteCount;
    bucket_type* _pBucket;
    segment_type* _pSegment;
    // 1 while a resize holds every bucket: nothing in the table changes until it is freed or thawed, so a
    // reader may take an entry from a locked bucket without fearing a writer halfway through it.
    std::uint64_t _frozen;
  };

  static constexpr std::uint64_t kBucketByteCount = sizeof(bucket_type);
  static constexpr std::uint64_t kBlockByteCount = sizeof(segment_type);

  // Entries a table of `bucketCount` buckets and `segmentCount` blocks can hold.
  static constexpr std::uint64_t capacityFor(std::uint64_t bucketCount, std::uint64_t segmentCount) noexcept {
    return S * bucketCount + N * segmentCount;
  }
};

static_assert(sizeof(table_layout<1>::bucket_type) == 64 && sizeof(table_layout<1>::segment_value_type) == 24 &&
              sizeof(table_layout<1>::segment_type) == 400);
static_assert(sizeof(table_layout<2>::bucket_type) == 128 && sizeof(table_layout<2>::segment_value_type) == 32 &&
              sizeof(table_layout<2>::segment_type) == 240);
static_assert(sizeof(table_layout<4>::bucket_type) == 192 && sizeof(table_layout<4>::segment_value_type) == 48 &&
              sizeof(table_layout<4>::segment_type) == 784);

// Table operations that depend only on the layout and the allocator.
template <typename Layout, typename Allocator>
struct table_ops {
  using table_data = typename Layout::table_data;
  using bucket_type = typename Layout::bucket_type;
  using segment_type = typename Layout::segment_type;
  using segment_value_type = typename Layout::segment_value_type;

  // A new table of `count` buckets (a power of two): every bucket empty, every node on its block's free
  // list, handed out from the block's end toward its start. Its `_memoryByteCount` is the size taken.
  static table_data* create(std::uint64_t count, std::uint64_t maxSegmentCount) {
    const std::uint64_t segmentCount = segmentCountFor(count, maxSegmentCount);
    std::uint64_t byteCount = tableByteCount(count, segmentCount, Layout::kBucketByteCount, Layout::kBlockByteCount);
    auto* table = ::new (memory::aligned::allocate<128>(sizeof(table_data))) table_data{};
    void* memory = Allocator::allocate(byteCount);
    table->_bucketMask = count - 1;
    table->_bucketCount = count;
    table->_segmentCount = segmentCount;
    table->_memoryByteCount = byteCount;
    table->_pBucket = static_cast<bucket_type*>(memory);
    const auto bucketEnd = reinterpret_cast<std::uintptr_t>(table->_pBucket + count);
    table->_pSegment = reinterpret_cast<segment_type*>((bucketEnd + Layout::kBlockByteCount - 1) /
                                                       Layout::kBlockByteCount * Layout::kBlockByteCount);
    for (std::uint64_t i = 0; i < segmentCount; ++i) {
      segment_type& block = table->_pSegment[i];
      block._nodes[0]._pNext = nullptr;
      for (unsigned n = 1; n < Layout::N; ++n) {
        block._nodes[n]._pNext = &block._nodes[n - 1];
      }
      block._pHead = &block._nodes[Layout::N - 1];
    }
    return table;
  }

  // Frees a table's memory and record; what its entries hold is the caller's business.
  static void free(table_data* table) noexcept {
    Allocator::deallocate(table->_pBucket, table->_memoryByteCount);
    table->~table_data();
    memory::aligned::deallocate(table);
  }

  static bucket_type& bucketOf(const table_data* table, std::uint64_t hash) noexcept {
    return table->_pBucket[hash & table->_bucketMask];
  }

  static std::uint64_t loadState(const bucket_type& bucket) noexcept { return loadWord(bucket._state); }
  static void storeState(bucket_type& bucket, std::uint64_t state) noexcept { storeWord(bucket._state, state); }
  static bool lockState(bucket_type& bucket, std::uint64_t expected) noexcept {
    return std::atomic_ref<std::uint64_t>(bucket._state)
        .compare_exchange_strong(expected, expected | bs_state_lock_bit);
  }

  // Locks a bucket for a thread that may wait for it: yields while another holds it.
  static std::uint64_t lockWaiting(bucket_type& bucket) noexcept {
    for (;;) {
      const std::uint64_t state = loadState(bucket);
      if ((state & bs_state_lock_bit) != 0) {
        ::sched_yield();
      } else if (lockState(bucket, state)) {
        return state;
      }
    }
  }

  // Clears the lock bit of a bucket that is held, changing nothing else.
  static void unlock(bucket_type& bucket) noexcept {
    std::atomic_ref<std::uint64_t>(bucket._state).fetch_and(~bs_state_lock_bit);
  }

  // A free node, looking from block hash mod `_segmentCount` upward with wrap-around, twice over (a block
  // that read empty without its lock may have had a node given back meanwhile); null when there is none.
  static segment_value_type* takeNode(table_data* table, std::uint64_t hash) noexcept {
    const std::uint64_t count = table->_segmentCount;
    if (count == 0) {
      return nullptr;
    }
    const std::uint64_t start = hash % count;
    for (std::uint64_t step = 0; step < 2 * count; ++step) {
      const std::uint64_t index = start + step % count;
      segment_type& block = table->_pSegment[index < count ? index : index - count];
      if (loadLink(block._pHead) == nullptr) {
        continue;
      }
      lockBlock(block);
      segment_value_type* node = loadLink(block._pHead);
      if (node != nullptr) {
        storeLink(block._pHead, loadLink(node->_pNext));
      }
      unlockBlock(block);
      if (node != nullptr) {
        return node;
      }
    }
    return nullptr;
  }

  // Gives a node back to the block that holds it; it becomes the head of the block's free list. Its key
  // and value words stay as they were.
  static void putNode(segment_value_type* node) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(node);
    auto* block = reinterpret_cast<segment_type*>(address / Layout::kBlockByteCount * Layout::kBlockByteCount);
    lockBlock(*block);
    storeLink(node->_pNext, loadLink(block->_pHead));
    storeLink(block->_pHead, node);
    unlockBlock(*block);
  }

  // Calls visit(node) for every node of a table that is in use, block by block, without walking chains:
  // the free nodes are marked first. Leaves the free lists broken, so the table can only be freed after.
  template <typename Visit>
  static void forEachNodeInUse(table_data* table, Visit&& visit) noexcept {
    auto* const marker = reinterpret_cast<segment_value_type*>(kFreeNodeMarker);
    for (std::uint64_t i = 0; i < table->_segmentCount; ++i) {
      segment_type& block = table->_pSegment[i];
      for (segment_value_type* node = block._pHead; node != nullptr;) {
        segment_value_type* next = node->_pNext;
        node->_pNext = marker;
        node = next;
      }
      for (segment_value_type& node : block._nodes) {
        if (node._pNext != marker) {
          visit(node);
        }
      }
    }
  }

 private:
  // The block's spin lock: a retry at once after the first failure, then the back-off of `spin_pause`.
  static void lockBlock(segment_type& block) noexcept {
    std::atomic_ref<std::uint64_t> lock(block._lock);
    std::uint64_t expected = 0;
    if (lock.compare_exchange_strong(expected, 1)) {
      return;
    }
    spin_pause backoff;
    for (;;) {
      expected = 0;
      if (lock.compare_exchange_strong(expected, 1)) {
        return;
      }
      backoff.pause();
    }
  }

  static void unlockBlock(segment_type& block) noexcept {
    std::atomic_ref<std::uint64_t>(block._lock).store(0, std::memory_order_release);
  }
};

}  // namespace _mpmc_hash_map_detail

}  // namespace bex::lockfree
