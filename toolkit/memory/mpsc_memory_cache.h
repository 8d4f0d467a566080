#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "toolkit/lock/spin_lock.h"
#include "toolkit/lockfree/mpsc_stack.h"
#include "toolkit/memory/cache_stats.h"
#include "toolkit/memory/memory_cache_header.h"
#include "toolkit/memory/mmap_impl.h"
#include "toolkit/memory/mpsc_memory_cache_put_tx.h"
#include "toolkit/memory/mpsc_memory_cache_traits.h"
#include "toolkit/memory/mpsc_overflow_allocator.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/zarn_string.h"

namespace bex::memory {

// A thread's cache of variable-size memory blocks of one cache type (`Traits`, see
// mpsc_memory_cache_traits.h). Only the owner thread takes blocks (`_get`); any thread gives a block
// back (`put`, `_put`), to the cache recorded in the block's header, also after the owner has ended.
// Returned blocks are cached for reuse unless too large or the cache already holds too many bytes; the
// rest are evicted, and evicted blocks are as a rule freed later by the owner, at most 1024 per `_get`.
// A byte-out cache can also serve blocks from its embedded overflow allocator.
//
// Created, registered, deactivated and destroyed by the per-thread cache manager; the object is a
// 128-byte aligned block. Life cycle: active (owner gets, anyone puts) -> deactivated (`deactivate`:
// emptied once; every later return is freed at once) -> destroyed once `isReapable`.
//
// The owner is the thread that constructs the cache (the per-thread manager does so on the thread the
// cache is for). A return made on the owner that the cache would keep skips the put stack: the owner
// links the block onto `_freeList` itself and counts it in `_ownerPutCount`, with plain stores and no
// locked instruction. Everything else that touches `_freeList` therefore runs on the owner or once the
// owner has stopped using the cache, never alongside its `_get`, its own returns or its put transaction:
// - `_get` and the byte-out cache's reset run on the owner;
// - deactivation (and with it `__clear`) runs on the owner, or from another thread only for an owner
//   that has ended; once the flag is down the owner path is closed, so later returns take the shared
//   path;
// - a private cache has no owner path at all (`makePrivate`), whichever thread takes its blocks;
// - the destructor runs once nobody returns blocks any more.
// Other threads' returns, and returns the cache would not keep, take the shared path: the put stack.
//
// The members are public because the per-thread manager, the byte-out cache and the reports act on
// them directly as described at each one. Fields written by returning threads sit on their own cache
// lines, apart from the owner's.
template <memory_cache_traits Traits>
class alignas(128) mpsc_memory_cache {
 public:
  using traits_type = Traits;
  using unique = typename Traits::unique;
  using overflow_allocator = mpsc_overflow_allocator<header_type, Traits>;
  using put_tx_data = memory_cache_put_tx_data<mpsc_memory_cache>;
  using lock_type = bex::lock::spin_lock_impl<unsigned int>;

  static constexpr std::uint64_t kMinimum = Traits::minimum;
  static constexpr std::uint64_t kKeepLimit = Traits::keepLimit;
  static constexpr std::uint64_t kGranularity = Traits::granularity;
  static constexpr std::uint64_t kFlags = Traits::flags;
  static constexpr bool kMapsLargeBlocks = (kFlags & memory_cache_flags::map_large_blocks) != 0;
  static constexpr std::uint64_t kHeaderByteCount = header_type::kByteCount;
  static constexpr std::uint64_t kByteLimit = memory_cache_limits::byte_limit;
  static constexpr std::uint64_t kLargeBlockThreshold = memory_cache_limits::large_block_threshold;
  static constexpr std::uint64_t kEvictionDrainBound = memory_cache_limits::eviction_drain_bound;

  // An active cache owned by the thread `threadId` (its kernel id) named `threadName`; `manager` is
  // the per-thread cache manager that owns it (opaque here).
  mpsc_memory_cache(void* manager, std::int32_t threadId, const zarn::zarn_string& threadName);
  // Empties the cache under its lock, releases every overflow slab (blocks still out in them are not
  // consulted) and its members. The caller has made sure no block is still on its way back.
  ~mpsc_memory_cache();

  mpsc_memory_cache(const mpsc_memory_cache&) = delete;
  mpsc_memory_cache& operator=(const mpsc_memory_cache&) = delete;

  // --- Sizes ---

  // The block total a `_get` of `size` usable bytes needs: the current minimum, or size + 64 rounded
  // up to the granularity. A size no block could hold ends the process ("allocate failed: out of
  // memory").
  std::uint64_t neededTotal(std::uint64_t size) const noexcept;
  // The block size asked of the overflow allocator for `size` usable bytes: size + 64 rounded up to
  // 128, no minimum.
  static std::uint64_t overflowTotal(std::uint64_t size) noexcept;

  // --- Owner thread ---

  // A block of at least `size` usable bytes; returns the caller's area. outSize receives the usable
  // size, outIsOverflow whether the block came from the overflow allocator, which `allowOverflow`
  // permits once the cache's byte count would pass the byte limit (and the cache is not downgraded).
  void* _get(std::uint64_t size, bool allowOverflow, std::uint64_t& outSize, bool& outIsOverflow);

  // A block of overflowTotal(size) straight from the overflow allocator, whatever the cache holds;
  // outSize receives its usable size. For the byte-out cache's fixed overflow and private caches (the
  // one thread that takes a private cache's blocks calls it).
  void* _getOverflow(std::uint64_t size, std::uint64_t& outSize);

  // --- Any thread ---

  // The cache a block belongs to.
  static mpsc_memory_cache* ownerOf(const header_type* block) noexcept {
    return static_cast<mpsc_memory_cache*>(block->cache);
  }

  // Gives a block back to its cache: into the owner's open put transaction when the calling thread
  // holds one on that cache and the block would be cached, else through `_put`.
  static void put(header_type* block);

  // Gives a block back to its cache at once: an overflow block to the overflow allocator; to an
  // inactive cache, freed (and the cache emptied again); over the keep limit or the byte limit,
  // evicted; otherwise onto the free list when the calling thread owns the cache, else onto the put
  // stack. Counting the put is the last thing it does to the cache, so a cache whose put count has
  // caught up with its get count is no longer touched by any return.
  static void _put(header_type* block);

  // Frees every block the cache holds: eviction stack, free list, put-transaction chains, put stack.
  // The caller holds `_lock`.
  void __clear();

  // Owner: opens a put transaction on this cache for the calling thread; false when one is open
  // already or the cache is private.
  bool start_put_tx() noexcept;
  // Owner: closes the calling thread's put transaction, handing every chained block to its cache's put
  // stack in one step (or freeing them when that cache is inactive). Nothing when the calling thread
  // holds no transaction. Chained blocks count as put when their chain is handed over (or freed), one
  // addition per chain.
  void end_put_tx();

  // --- Life cycle (per-thread manager, byte-out cache) ---

  // Clears `_active` by compare-and-swap; the call that clears it empties the cache under `_lock` and
  // answers true. False when the cache was inactive already.
  bool deactivate();
  // Inactive, no put transaction open, and every block handed out has come back: nobody touches the
  // cache any more, so the reaper may destroy it.
  bool isReapable() const noexcept;
  bool isActive() const noexcept { return _active.load(std::memory_order_acquire) != 0; }

  // --- Statistics (any thread, no lock) ---

  void getStats(cache_stats& stats) const noexcept;
  // Blocks given back: the shared and the owner's returns together.
  std::uint64_t putCount() const noexcept {
    return _putCount.load(std::memory_order_relaxed) + _ownerPutCount.load(std::memory_order_relaxed);
  }
  // Whether returns on the calling thread may use the owner path.
  bool isOwnedByCallingThread() const noexcept {
    return owner_identity::isCallingThread(_ownerId.load(std::memory_order_relaxed));
  }
  // Whether the thread with identity `owner` made this cache (and it is not private).
  bool isOwnedBy(owner_identity::identity owner) const noexcept {
    return _ownerId.load(std::memory_order_relaxed) == owner;
  }

  // --- Settings of the byte-out cache (owner thread, on its own cache) ---

  void setMinAllocationByteCount(std::uint64_t byteCount) noexcept { _minAllocationByteCount = byteCount; }
  // Compare-and-swap 0 -> 1 / 1 -> 0; true when the call changed the flag.
  bool enableOverflow() noexcept { return _swapFlag(_overflowEnabled, 0, 1); }
  bool disableOverflow() noexcept { return _swapFlag(_overflowEnabled, 1, 0); }
  // Every block from overflow memory from now on.
  void setOverflow() noexcept { _fixedOverflow.store(1, std::memory_order_relaxed); }
  // The same, with fixed slabs of `slabByteCount` unless it is 0.
  void setFixedOverflow(std::uint64_t slabByteCount) noexcept;
  // Fixed slab size of the overflow allocator; 0 is adaptive.
  void setOverflowMaxSlabByteCount(std::uint64_t slabByteCount) noexcept { _overflow.setSlabByteCount(slabByteCount); }
  bool enableDowngrade() noexcept { return _swapFlag(_downgradeEnabled, 0, 1); }
  bool disableDowngrade() noexcept { return _swapFlag(_downgradeEnabled, 1, 0); }
  // Any thread: suspends / resumes overflow use when the cache follows downgrades; true when changed.
  bool downgrade() noexcept;
  bool upgrade() noexcept;
  // Turns a new cache into a private cache of the byte-out cache: fixed overflow in 1 MiB slabs, no put
  // transactions, no owner path. Before any block of it is handed out.
  void makePrivate() noexcept;
  void setMmapImpl(const mmap_impl& impl) { _overflow.setMmapImpl(impl); }
  void unsetMmapImpl() noexcept { _overflow.unsetMmapImpl(); }

  bool isOverflowEnabled() const noexcept { return _overflowEnabled.load(std::memory_order_relaxed) != 0; }
  bool isFixedOverflow() const noexcept { return _fixedOverflow.load(std::memory_order_relaxed) != 0; }
  bool isDowngradeEnabled() const noexcept { return _downgradeEnabled.load(std::memory_order_relaxed) != 0; }
  bool isDowngraded() const noexcept { return _downgraded.load(std::memory_order_relaxed) != 0; }
  bool isPrivate() const noexcept { return _private.load(std::memory_order_relaxed) != 0; }

  // --- Data (see the class comment) ---

  // Returned blocks; any thread pushes (compare-and-swap), the owner takes all with one exchange.
  std::atomic<header_type*> _putStack{nullptr};
  // Evicted blocks waiting to be freed (already counted as evicted); any thread pushes, the owner in
  // `_get` and the `_lock` holder in `__clear` pop.
  std::atomic<header_type*> _evictStack{nullptr};
  std::atomic<std::uint64_t> _evictionCount{0};
  // Returns of the shared path and of put-transaction chains, counted last by each (release order); read
  // with acquire by the reaper. The put count of the statistics is this plus `_ownerPutCount`.
  std::atomic<std::uint64_t> _putCount{0};
  // Bytes of every block obtained and not evicted (in use, cached or on the put stack), plus the
  // overflow slabs and dedicated overflow mappings.
  std::atomic<std::uint64_t> _byteCount{0};

  // Owner thread's counters (atomic so that the reaper and the reports may read them; written with
  // plain stores).
  alignas(64) std::atomic<std::uint64_t> _allocationCount{0};
  std::atomic<std::uint64_t> _getCount{0};
  std::atomic<std::uint64_t> _hitCount{0};
  // Returns of the owner path, counted last by each (release store); read with acquire by the reaper.
  std::atomic<std::uint64_t> _ownerPutCount{0};
  // The owner's private list of returned blocks, refilled from `_putStack` and pushed by the owner path.
  // Changed by the owner while the cache is active, by `__clear` once it has stopped (or on the owner
  // itself); see the class comment.
  std::atomic<header_type*> _freeList{nullptr};
  std::uint64_t _minAllocationByteCount = kMinimum;

  void* _manager;
  std::int32_t _threadId;
  lock_type _lock;
  // The thread holding an open put transaction on this cache; 0 when none.
  std::atomic<pthread_t> _putTxThread{0};
  // The constructing thread, whose returns may use the owner path; `owner_identity::kNobody` when none may.
  // Read by every return, so it shares a line with the other flags that returns read and rarely change.
  std::atomic<owner_identity::identity> _ownerId{owner_identity::current()};
  std::atomic<unsigned char> _active{1};
  std::atomic<unsigned char> _overflowEnabled{(kFlags & memory_cache_flags::overflow_enabled) != 0 ? 1 : 0};
  std::atomic<unsigned char> _fixedOverflow{0};
  std::atomic<unsigned char> _downgradeEnabled{1};
  std::atomic<unsigned char> _downgraded{0};
  std::atomic<unsigned char> _private{0};
  // The entry of `_putTx` used last; null when none. Points into `_putTx`.
  put_tx_data* _lastPutTx = nullptr;
  // The entries of the open put transaction; written only by the transaction holder.
  bex::worklist<put_tx_data> _putTx;
  zarn::zarn_string _threadName;
  overflow_allocator _overflow;

 private:
  static bool _swapFlag(std::atomic<unsigned char>& flag, unsigned char from, unsigned char to) noexcept {
    return flag.compare_exchange_strong(from, to);
  }
  using link = lockfree::first_word_link<header_type>;

  void _countGet(bool hit) noexcept;
  void _countPuts(std::uint64_t count) noexcept { _putCount.fetch_add(count, std::memory_order_release); }
  [[gnu::noinline]] void* _getSlow(std::uint64_t size, bool allowOverflow, std::uint64_t& outSize, bool& outIsOverflow);
  [[gnu::noinline]] static void _putWithTransactionOpen(header_type* block);
  bool _keepsOnOwnerPath(const header_type* block) const noexcept;
  void _ownerPut(header_type* block) noexcept;
  [[gnu::noinline]] static void _sharedPut(mpsc_memory_cache* cache, header_type* block);
  static void* _hand(header_type* block, std::uint64_t& outSize, bool& outIsOverflow) noexcept;
  header_type* _takeEvicted(std::uint64_t needed) noexcept;
  header_type* _popEvicted() noexcept;
  header_type* _takeFreeListHead() noexcept;
  header_type* _newBlock(std::uint64_t total);
  void _complete(header_type* block, std::uint64_t total) noexcept;
  void _evict(header_type* block) noexcept;
  void _dropCounted(header_type* block) noexcept;
  void _pushPutStack(header_type* first, header_type* last) noexcept;
  void _txPut(header_type* block);
  void _flushEntry(put_tx_data& entry);
  static std::uint64_t _drainEntry(put_tx_data& entry) noexcept;
  static void _free(header_type* block) noexcept;
};

}  // namespace bex::memory

#include "toolkit/memory/mpsc_memory_cache_impl.h"
