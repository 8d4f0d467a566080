#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "toolkit/lock/spin_lock.h"
#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/memory/memory_slab.h"
#include "toolkit/memory/mpsc_slab_allocator_clock.h"
#include "toolkit/memory/mpsc_slab_allocator_report.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/memory/slab_dump.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace bex::memory::_mpsc_slab_allocator_detail {

// The two block layouts. Both headers sit at the block's start and the caller's area begins a header
// size further on; the lowest bit of the slab word is set when the block is released.
enum class block_shape { variable, fixed };

// Header of a variable-size block: its size, its allocator, its slab (null for a block with a mapping of
// its own). Instances with a header larger than these three words leave the rest to their callers.
struct variable_block_header {
  std::uint64_t _byteCount;
  void* _pAllocator;
  std::uintptr_t _slab;
};

// Header of a fixed-size (128-byte) block.
struct fixed_block_header {
  void* _pAllocator;
  std::uintptr_t _slab;
};

// The allocator record has no next-slab size when its slabs never change size.
struct absent_field {};

inline constexpr std::uint64_t block_alignment = 128;
inline constexpr std::uint64_t max_adaptive_slab_byte_count = 67108864;
// Requests beyond this cannot be mapped anyway; refusing them keeps the size arithmetic from wrapping.
inline constexpr std::uint64_t max_request_byte_count = std::uint64_t{1} << 62;

inline std::uint64_t pageRound(std::uint64_t byteCount) noexcept {
  const std::uint64_t mask = bex::system::pageMask();
  return (byteCount + mask) & ~mask;
}

[[noreturn, gnu::cold]] inline void requestTooLarge() { bex::system::abort("allocate failed: out of memory"); }

// The engine shared by `mpsc_slab_allocator` (variable-size blocks) and
// `mpsc_fixed_byte_count_slab_allocator` (128-byte blocks): the allocator record, carving, slab
// completion and release, the spare slab, the double-free report and termination.
//
// One owner thread carves; any thread releases. The carve path takes no lock and, most of the time, no
// locked instruction: the owner adds shares to the current slab's `_sharedCount` 64 at a time
// (`_prepaidShares` counts those not yet given to a block) and gives the unused ones back with the
// allocator's own share when the slab stops being current; its other counters have a single writer and
// are stored, not added. The thread whose decrement takes a slab's `_sharedCount` to zero and
// then wins the erase of its id from `_slabSet` releases the slab, so a slab is released exactly once.
//
// Two release paths. The allocator records the identity of the thread that creates it (the owner); a
// slab block released on that thread counts in owner-only counters (`_ownerDeallocateCount`,
// `_ownerDeallocateByteCount`, the slab's `_ownerDerefCount`) with plain stores, so the `_sharedCount`
// decrement is its only locked instruction. Other threads, and every large block, add to the shared
// counters. Each figure is the sum of its two parts: read it through `deallocateCount()`,
// `deallocateByteCount()` and the slab's `derefCount()`, never through one part alone.
//
// On either path the `_sharedCount` decrement is a release's last access to its slab, and its count
// (after its byte count, release order) the last access to the allocator; so a reclaimer that reads
// balanced counts (acquire) knows no release still runs.
template <typename Traits, block_shape Shape>
class alignas(128) slab_allocator_core {
 public:
  static constexpr bool is_fixed = Shape == block_shape::fixed;
  static constexpr std::uint64_t header_byte_count = [] {
    if constexpr (is_fixed) {
      return std::uint64_t{sizeof(fixed_block_header)};
    } else {
      return std::uint64_t{Traits::header_byte_count};
    }
  }();
  static constexpr bool keeps_free_slab = Traits::keep_free_slab;
  // Shares the owner adds to its current slab in one locked instruction.
  static constexpr std::uint64_t share_batch = 64;
  static constexpr bool is_adaptive = [] {
    if constexpr (is_fixed) {
      return false;
    } else {
      return bool{Traits::adaptive_slab_size};
    }
  }();

  static_assert(header_byte_count >= sizeof(variable_block_header) || is_fixed, "the header holds three words");
  static_assert(header_byte_count <= block_alignment && header_byte_count % 8 == 0,
                "the header is a whole number of words within the smallest block");
  static_assert(Traits::slab_byte_count > 0, "a slab has a size");
  static_assert(!is_adaptive || Traits::slab_byte_count <= max_adaptive_slab_byte_count,
                "adaptive slabs start below their cap");

  using block_header = std::conditional_t<is_fixed, fixed_block_header, variable_block_header>;

  // The key tag of `_slabSet`: every instance has a map type, and so a thread tracker, of its own.
  struct unique {};

  using slab_set = bex::lockfree::mpmc_hash_map<
      std::uint64_t, std::uint64_t, unique,
      bex::lockfree::mpmc_hash_map_constants<16ul, 2ul, 8388608ul, 0ul, true, false, false, false>,
      bex::lockfree::mpmc_hash_map_traits<std::uint64_t, std::uint64_t,
                                          bex::lockfree::mpmc_hash_map_identity_key_traits<std::uint64_t>>>;

  // One allocation split in two, so that the owner can use the block before the slab it stopped carving
  // from is completed (the completion may release that slab). Construct it with the allocator and the
  // request; `_startAllocateTransaction` fills the rest and `_endAllocateTransaction` must follow on the
  // same thread before the next allocation.
  struct allocate_transaction {
    allocate_transaction(slab_allocator_core* pAllocator, std::uint64_t byteCount) noexcept
        : _pAllocator(pAllocator), _byteCount(byteCount) {}

    slab_allocator_core* _pAllocator;
    std::uint64_t _byteCount;
    memory_slab* _pCompleteSlab = nullptr;  // the slab whose allocator share the end step drops
    memory_slab* _pSlab = nullptr;          // the slab the block came from; null for a large block
    void* _pBlock = nullptr;                // the caller's address
    bool _complete = false;                 // the end step has a slab to complete
    bool _completeHoldsBlock = false;       // ... and it is the slab the new block came from
    std::uint64_t _completeShareCount = 0;  // the allocator's share and its prepaid ones, dropped together
  };

  // Block size for a request of n bytes: n + 128 rounded up to a multiple of 128, whatever the header
  // size; always 128 for fixed-size blocks. For n up to `max_request_byte_count` (allocation refuses
  // larger requests, whose size would wrap).
  static constexpr std::uint64_t blockByteCount(std::uint64_t n) noexcept {
    if constexpr (is_fixed) {
      return block_alignment;
    } else {
      return (n + 2 * block_alignment - 1) & ~(block_alignment - 1);
    }
  }

  // The header of the block whose caller's address is `p`.
  static block_header* _header(void* p) noexcept {
    return reinterpret_cast<block_header*>(static_cast<std::byte*>(p) - header_byte_count);
  }

  // The slab named by a header's slab word, without the released bit.
  static memory_slab* _slabOf(const block_header* header) noexcept {
    return reinterpret_cast<memory_slab*>(header->_slab & ~std::uintptr_t{1});
  }

  // Releases a block from any thread, to the allocator its header names. Null, and a header that names
  // no allocator, do nothing.
  static void deallocate(void* p) {
    if (p == nullptr) [[unlikely]] {
      return;
    }
    block_header* header = _header(p);
    auto* allocator = static_cast<slab_allocator_core*>(header->_pAllocator);
    if (allocator == nullptr) [[unlikely]] {
      return;
    }
    memory_slab* slab = _slabOf(header);
    if constexpr (is_fixed) {
      header->_slab |= 1;
      allocator->_releaseSlabBlock(slab, block_alignment);
    } else {
      const std::uint64_t byteCount = header->_byteCount;
      if (slab == nullptr) {
        allocator->_releaseLargeBlock(header, byteCount);
        return;
      }
      header->_slab |= 1;
      allocator->_releaseSlabBlock(slab, byteCount);
    }
  }

  // The first half of an allocation (owner thread): carves the block and notes, without completing it,
  // the slab the owner stopped carving from.
  void _startAllocateTransaction(allocate_transaction& tx) {
    if (tx._byteCount > max_request_byte_count) [[unlikely]] {
      requestTooLarge();
    }
    const std::uint64_t d = blockByteCount(tx._byteCount);
    if constexpr (!is_fixed) {
      const std::uint64_t mapped = pageRound(d);
      if (mapped > Traits::large_block_byte_count) [[unlikely]] {
        tx._pBlock = _allocateLargeBlock(mapped);
        return;
      }
    }
    memory_slab* slab = _pCurrentSlab.load(std::memory_order_relaxed);
    if (slab != nullptr && _fits(slab, d)) [[likely]] {
      tx._pBlock = _carve(slab, d);
      tx._pSlab = slab;
      if (slab->_allocatedByteCount < slab->_get.getValue() + Traits::retire_byte_count) {
        _pCurrentSlab.store(nullptr, std::memory_order_relaxed);
        tx._pCompleteSlab = slab;
        tx._complete = true;
        tx._completeHoldsBlock = true;
        tx._completeShareCount = _takeAllocatorShares();
      }
      return;
    }
    _startOnNextSlab(tx, d);
  }

  // The second half (owner thread): drops the allocator's share of the slab noted by the first half,
  // releasing the slab when that was its last share.
  void _endAllocateTransaction(allocate_transaction& tx) {
    if (tx._complete) {
      _completeSlab(tx._pCompleteSlab, tx._completeShareCount);
    }
  }

  // Unmaps a slab and frees its record. A slab that is still the spare is a slab released twice: the
  // double-free report goes to standard error first, and the allocator forgets the slab as its spare and
  // in `_slabSet`, so that nothing releases it again.
  void _deallocateSlab(memory_slab* slab) {
    if (slab->_isFreeList.getValue() != 0) [[unlikely]] {
      _lock.lock();
      _reportDoubleFree(slab);
      if (_pFreeSlab == slab) {
        _pFreeSlab = nullptr;
        _freeSlabCount.setValue(0);
      }
      _slabSet.erase(slab->_slabId);
      _lock.unlock();
    }
    _unmapSlab(slab);
  }

  // Releases every slab of the allocator, whatever its shares; the second and later calls do nothing.
  // Only once the owner no longer allocates and no slab block will be released again. Blocks with a
  // mapping of their own are not tracked and stay mapped.
  void _internalTerminate() {
    if (!_terminated.cas(0, 1)) {
      return;
    }
    if constexpr (keeps_free_slab) {
      _lock.lock();
      if (_pFreeSlab != nullptr) {
        _resetSlab(_pFreeSlab);
      }
      _pFreeSlab = nullptr;
      _freeSlabCount.setValue(0);
      _lock.unlock();
    }
    _pCurrentSlab.store(nullptr, std::memory_order_relaxed);
    _prepaidShares = 0;
    if (_slabSet.empty()) {
      return;
    }
    // Collected first: releasing a slab may touch the set, which must not happen inside its walk.
    bex::worklist<memory_slab*> slabs;
    _slabSet.visit(
        [&slabs](std::uint64_t, std::uint64_t slab) { slabs.push_back(reinterpret_cast<memory_slab*>(slab)); });
    for (memory_slab* slab : slabs) {
      _deallocateSlab(slab);
    }
  }

  // Appends one slab's block of the double-free report.
  static void _dumpSlab(const memory_slab* slab, string_ostr_stream& report) { dumpSlab(*slab, report); }

  // Blocks released, on any thread. Acquire reads: a reader that finds every block counted sees every
  // release done with the allocator.
  std::uint64_t deallocateCount() const noexcept { return _deallocateCount.load() + _ownerDeallocateCount.load(); }
  // Their sizes, likewise.
  std::uint64_t deallocateByteCount() const noexcept {
    return _deallocateByteCount.load() + _ownerDeallocateByteCount.load();
  }

  // ---- the record; fields 1 to 7 are the owner's, 15 to 17 the releasing threads' ----
  std::atomic<memory_slab*> _pCurrentSlab{nullptr};  // the slab being carved; null when none
  atomic<std::uint64_t> _slabCount;                  // slabs created; the last one's id
  atomic<std::uint64_t> _allocateCount;              // blocks handed out, large ones included
  atomic<std::uint64_t> _allocateByteCount;          // their sizes (a large block counts its mapping)
  atomic<std::uint64_t> _mmapByteCount;              // bytes mapped for slabs and large blocks
  [[no_unique_address]] std::conditional_t<is_fixed, absent_field, std::uint64_t> _nextSlabByteCount;
  std::uint64_t _lastSlabTicks;                     // clock reading when the last slab was put in use
  std::uint64_t _prepaidShares = 0;                 // shares added to the current slab, not yet carved
  atomic<std::uint64_t> _ownerDeallocateCount;      // slab blocks released on the owner thread
  atomic<std::uint64_t> _ownerDeallocateByteCount;  // their sizes
  atomic<std::uint64_t> _terminated;                // set once by `_internalTerminate`
  bex::lock::spin_lock_impl<unsigned long> _lock;   // the spare slab; the double-free report
  atomic<std::uint64_t> _freeSlabCount;             // 0 or 1
  memory_slab* _pFreeSlab = nullptr;                // the spare slab, under `_lock`
  void* _pRegistry;                                 // the per-thread registry that created this; or null
  std::int32_t _tid;                                // the owner's kernel thread id
  slab_set _slabSet;                                // slab id -> slab record, for every live slab
  // The creating thread, whose releases take the owner path. Read by every release and written never: a
  // line of its own, so that no thread's writes take it from the others.
  alignas(128) const owner_identity::identity _ownerIdentity;
  alignas(128) atomic<std::uint64_t> _deallocateCount;  // blocks released by other threads, large ones all
  atomic<std::uint64_t> _deallocateByteCount;           // their sizes
  atomic<std::uint64_t> _munmapByteCount;               // bytes unmapped

 protected:
  slab_allocator_core(void* pRegistry, std::int32_t tid)
      : _lastSlabTicks(slab_clock::now()), _pRegistry(pRegistry), _tid(tid), _ownerIdentity(owner_identity::current()) {
    if constexpr (!is_fixed) {
      _nextSlabByteCount = Traits::slab_byte_count;
    }
  }

  // Releases the slabs still held (see `_internalTerminate`); the slab set goes with the record.
  ~slab_allocator_core() { _internalTerminate(); }

  slab_allocator_core(const slab_allocator_core&) = delete;
  slab_allocator_core& operator=(const slab_allocator_core&) = delete;

 private:
  // A counter with a single writer: a store of the next value, read by others with acquire.
  static void _bump(atomic<std::uint64_t>& counter, std::uint64_t by) noexcept {
    counter.store(counter.getValue() + by);
  }

  void _writeHeader(std::byte* block, std::uint64_t byteCount, memory_slab* slab) noexcept {
    auto* header = reinterpret_cast<block_header*>(block);
    if constexpr (!is_fixed) {
      header->_byteCount = byteCount;
    }
    header->_pAllocator = this;
    header->_slab = reinterpret_cast<std::uintptr_t>(slab);
  }

  // Every block of the current slab has come back: only the allocator's own and prepaid shares are left,
  // and no releasing thread touches the slab any more. Only the owner adds shares, so the answer cannot
  // go stale.
  bool _isIdle(const memory_slab* slab) const noexcept { return slab->_sharedCount.load() == 1 + _prepaidShares; }

  // Whether `_carve` can take a block of `d` bytes from the slab: behind the last block, or from the start
  // of an idle slab large enough for it.
  bool _fits(const memory_slab* slab, std::uint64_t d) const noexcept {
    return slab->_allocatedByteCount - slab->_get.getValue() >= d || (_isIdle(slab) && slab->_allocatedByteCount >= d);
  }

  // The shares the allocator holds in its current slab (its own and the prepaid ones), handed to whoever
  // completes the slab; the next current slab starts with none prepaid.
  std::uint64_t _takeAllocatorShares() noexcept {
    const std::uint64_t shares = 1 + _prepaidShares;
    _prepaidShares = 0;
    return shares;
  }

  // A current slab found idle is carved from its start again: the blocks in use stay few and hot, and a
  // slab that keeps emptying is never retired, unmapped and mapped anew.
  void* _carve(memory_slab* slab, std::uint64_t d) noexcept {
    const std::uint64_t offset = _isIdle(slab) ? 0 : slab->_get.getValue();
    if (_prepaidShares == 0) {
      slab->_sharedCount.add(share_batch);
      _prepaidShares = share_batch;
    }
    --_prepaidShares;
    std::byte* block = slab->_pData + offset;
    _writeHeader(block, d, slab);
    slab->_get.setValue(offset + d);
    _bump(slab->_refCount, 1);
    _bump(_allocateCount, 1);
    _bump(_allocateByteCount, d);
    return block + header_byte_count;
  }

  [[gnu::noinline]] void* _allocateLargeBlock(std::uint64_t mapped) {
    _bump(_mmapByteCount, mapped);
    auto* block = static_cast<std::byte*>(bex::system::memory::mmap(mapped, 0));
    _writeHeader(block, mapped, nullptr);
    _bump(_allocateCount, 1);
    _bump(_allocateByteCount, mapped);
    return block + header_byte_count;
  }

  // The current slab cannot take the block: note it for completion, then carve from the spare or from a
  // new slab. No retire test here, however little the slab has left.
  [[gnu::noinline]] void _startOnNextSlab(allocate_transaction& tx, std::uint64_t d) {
    if (memory_slab* previous = _pCurrentSlab.load(std::memory_order_relaxed)) {
      _pCurrentSlab.store(nullptr, std::memory_order_relaxed);
      tx._pCompleteSlab = previous;
      tx._complete = true;
      tx._completeShareCount = _takeAllocatorShares();
    }
    memory_slab* slab = nullptr;
    if constexpr (keeps_free_slab) {
      slab = _takeFreeSlab(d);
    }
    if (slab == nullptr) {
      slab = _newSlab(d);
    }
    tx._pBlock = _carve(slab, d);
    tx._pSlab = slab;
  }

  // The spare slab, reset and made current, when there is one of at least `d` bytes. A smaller spare is
  // released instead.
  memory_slab* _takeFreeSlab(std::uint64_t d) {
    if (_freeSlabCount.load() == 0) {
      return nullptr;
    }
    _lock.lock();
    memory_slab* slab = nullptr;
    if (_freeSlabCount.getValue() != 0 && _pFreeSlab != nullptr) {
      slab = _pFreeSlab;
      _resetSlab(slab);
      _freeSlabCount.decrement();
      _pFreeSlab = nullptr;
    }
    if (slab == nullptr) {
      _lock.unlock();
      return nullptr;
    }
    if (slab->_allocatedByteCount >= d) {
      _lock.unlock();
      _pCurrentSlab.store(slab, std::memory_order_relaxed);
      _lastSlabTicks = slab_clock::now();
      return slab;  // still in `_slabSet`: the spare keeps its id there
    }
    const bool erased = _slabSet.erase(slab->_slabId) != 0;
    _lock.unlock();
    if (erased) {
      _deallocateSlab(slab);
    }
    return nullptr;
  }

  memory_slab* _newSlab(std::uint64_t d) {
    const std::uint64_t byteCount = _nextSlabSize(d);
    const std::uint64_t id = _slabCount.getValue() + 1;
    _slabCount.store(id);
    auto* slab = new (bex::memory::aligned::allocate(sizeof(memory_slab))) memory_slab();
    slab->_sharedCount.setValue(1);
    slab->_pAllocator = this;
    slab->_slabId = id;
    slab->tid = static_cast<std::uint64_t>(static_cast<std::int64_t>(_tid));
    slab->_allocatedByteCount = byteCount;
    if constexpr (!is_fixed) {
      _nextSlabByteCount = byteCount;
    }
    _bump(_mmapByteCount, byteCount);
    slab->_pData = static_cast<std::byte*>(bex::system::memory::mmap(byteCount, 0));
    _lastSlabTicks = slab_clock::now();
    _slabSet.insert(id, reinterpret_cast<std::uint64_t>(slab));
    _pCurrentSlab.store(slab, std::memory_order_relaxed);
    return slab;
  }

  // The page-rounded larger of the block and the base size. Adaptive instances double the base while
  // slabs are taken less than a quarter second apart (up to the cap), keep it up to a second, and fall
  // back to the traits' size after a longer pause.
  std::uint64_t _nextSlabSize(std::uint64_t d) const noexcept {
    std::uint64_t base = Traits::slab_byte_count;
    if constexpr (is_adaptive) {
      const double elapsed = slab_clock::secondsBetween(_lastSlabTicks, slab_clock::now());
      if (elapsed > 1.0) {
        base = Traits::slab_byte_count;
      } else if (elapsed < 0.25) {
        base = 2 * _nextSlabByteCount;
      } else {
        base = _nextSlabByteCount;
      }
      base = std::min(base, max_adaptive_slab_byte_count);
    }
    return pageRound(std::max(d, base));
  }

  // Drops the allocator's shares (`shareCount`: its own and the prepaid ones) of a slab it no longer carves
  // from, once, by compare-and-swap.
  void _completeSlab(memory_slab* slab, std::uint64_t shareCount) {
    if (slab->_completeCount.cas(0, 1) && slab->_sharedCount.sub_and_fetch(shareCount) == 0) {
      _releaseIfErased(slab);
    }
  }

  // A slab whose last share is gone: the thread whose erase removes its id releases it.
  void _releaseIfErased(memory_slab* slab) {
    if (_slabSet.erase(slab->_slabId) != 0) {
      _releaseSlab(slab);
    }
  }

  // Any thread. The owner counts in its own counters with plain stores; other threads add to the shared
  // ones. Either way the share is dropped after the slab's count and before the allocator's.
  void _releaseSlabBlock(memory_slab* slab, std::uint64_t byteCount) {
    if (owner_identity::isCallingThread(_ownerIdentity)) {
      _bump(slab->_ownerDerefCount, 1);
      _dropShare(slab);
      _bump(_ownerDeallocateByteCount, byteCount);
      _bump(_ownerDeallocateCount, 1);
      return;
    }
    slab->_derefCount.increment();
    _dropShare(slab);
    _deallocateByteCount.add(byteCount);
    _deallocateCount.increment();
  }

  // A released block's share: the last access to a slab that keeps shares. The thread that drops the last
  // one may release the slab.
  void _dropShare(memory_slab* slab) {
    if (slab->_sharedCount.decrement_and_fetch() == 0) {
      _releaseIfErased(slab);
    }
  }

  void _releaseLargeBlock(block_header* mapping, std::uint64_t byteCount) {
    bex::system::memory::munmap(mapping, byteCount);
    _munmapByteCount.add(byteCount);
    _deallocateByteCount.add(byteCount);
    _deallocateCount.increment();
  }

  // After the slab's last share went and its id was erased: unmapped, or kept as the spare (back in
  // `_slabSet` under its id) when the allocator keeps one and has none.
  void _releaseSlab(memory_slab* slab) {
    if constexpr (!keeps_free_slab) {
      _unmapSlab(slab);
    } else {
      if (_freeSlabCount.load() != 0 && slab->_isFreeList.getValue() == 0) {
        _deallocateSlab(slab);
        return;
      }
      _lock.lock();
      if (_freeSlabCount.getValue() == 0) {
        _freeSlabCount.increment();
        _pFreeSlab = slab;
        slab->_isFreeList.setValue(1);
        _slabSet.insert(slab->_slabId, reinterpret_cast<std::uint64_t>(slab));
      } else if (slab->_isFreeList.getValue() == 1) {
        _slabSet.insert(slab->_slabId, reinterpret_cast<std::uint64_t>(slab));
      } else {
        _lock.unlock();
        _deallocateSlab(slab);
        return;
      }
      _lock.unlock();
    }
  }

  // A slab about to be reused as current: counters saved and cleared, one share for the allocator.
  static void _resetSlab(memory_slab* slab) noexcept {
    slab->_isFreeList.setValue(0);
    slab->_lastRefCount.setValue(slab->_refCount.getValue());
    slab->_lastDerefCount.setValue(slab->derefCount());
    slab->_lastGet.setValue(slab->_get.getValue());
    slab->_resetCount.setValue(slab->_resetCount.getValue() + 1);
    slab->_reallocCount.setValue(0);
    slab->_sharedCount.setValue(1);
    slab->_refCount.setValue(0);
    slab->_get.setValue(0);
    slab->_derefCount.setValue(0);
    slab->_ownerDerefCount.setValue(0);
    slab->_completeCount.setValue(0);
  }

  void _unmapSlab(memory_slab* slab) {
    if (slab->_pData != nullptr) {
      _munmapByteCount.add(slab->_allocatedByteCount);
      bex::system::memory::munmap(slab->_pData, slab->_allocatedByteCount);
    }
    slab->~memory_slab();
    bex::memory::aligned::deallocate(slab);
  }

  // Under `_lock`.
  [[gnu::cold]] void _reportDoubleFree(const memory_slab* slab) {
    string_ostr_stream report(2048);
    appendDoubleFreeHeading(report, {.slab = slab,
                                     .inSlabSet = _slabSet.contains(slab->_slabId),
                                     .tid = _tid,
                                     .pCurrentSlab = _pCurrentSlab.load(std::memory_order_relaxed),
                                     .freeSlabCount = _freeSlabCount.getValue()});
    _dumpSlab(slab, report);
    _slabSet.visit([&report](std::uint64_t, std::uint64_t listed) {
      _dumpSlab(reinterpret_cast<const memory_slab*>(listed), report);
    });
    writeDoubleFreeReport(report);
  }
};

template <typename Traits>
using variable_slab_allocator_core = slab_allocator_core<Traits, block_shape::variable>;
template <typename Traits>
using fixed_slab_allocator_core = slab_allocator_core<Traits, block_shape::fixed>;

}  // namespace bex::memory::_mpsc_slab_allocator_detail
