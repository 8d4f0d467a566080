#pragma once

#include <cstdint>

#include "toolkit/memory/memory_cache_header.h"
#include "toolkit/memory/mmap_impl.h"
#include "toolkit/memory/mpsc_memory_cache.h"
#include "zarn/memory/zarn_memory_cache_detail.h"
#include "zarn/memory/zarn_memory_cache_manager.h"

namespace zarn {

// The pool behind every byte buffer the server builds to send, store or compress: message bodies and
// their copies in send queues, query result batches, compressed data, journal batches, receive segments.
//
// Each thread takes blocks from its own byte-out cache (made on first use) and any thread gives them back
// with `put`, also after the taking thread has ended. Beyond a plain cache it offers:
// - overflow memory: blocks carved from mapped slabs instead of the heap, asked for per call, fixed for a
//   thread (`setFixedOverflow`), or used once a thread's heap share passes 64 MiB (`enableOverflow`);
// - a process-wide downgrade (`downgrade` / `upgrade`) that suspends overflow use in every cache that
//   follows it (`enableDowngrade`);
// - private caches: caches of one slow client's send queue, into whose own 1 MiB slabs its queued buffers
//   are moved (`createPrivateCache`, `getPrivate`, `destroyPrivateCache`);
// - put transactions: a thread's returns to its own cache wait in a private chain and reach the cache in
//   one step (`start_put_tx` / `end_put_tx`);
// - warm-up of a thread's cache at its start, and the process-wide overflow totals.
//
// Every operation but `put`, `downgrade`, `upgrade`, `overflowByteCount` and the private-cache ones acts
// on the calling thread's own cache. The memory cache manager must be initialised before the first call
// and not yet terminated. Each block is given back exactly once.
class zarn_memory_cache_manager::byte_out_buffer_cache {
 public:
  using cache_type = bex::memory::mpsc_memory_cache<_zarn_memory_cache_manager_detail::byte_out_buffer_traits>;

  // Every block grants this many bytes beyond the request.
  static constexpr std::uint64_t kAllowance = 16;
  // `warmup` takes and returns this many blocks of this request.
  static constexpr std::uint64_t kWarmupBlockCount = 1024;
  static constexpr std::uint64_t kWarmupRequest = 1536;

  byte_out_buffer_cache() = delete;

  // A block of at least size + 16 usable bytes; `granted` receives its usable size. `overflow` is read as
  // a request to take the block from overflow memory and written with whether it did: a downgraded
  // cache ignores the request (and its fixed overflow), a cache with fixed overflow always honours it,
  // and a cache with overflow enabled also turns to overflow memory once its heap share is full. Callers
  // must initialise `overflow`.
  static void* get(std::uint64_t size, std::uint64_t& granted, bool& overflow);
  // The same, never from overflow memory.
  static void* get(std::uint64_t size, std::uint64_t& granted);

  // Gives back a block of `get`, `getPrivate` or `warmup`, from any thread. Inside the calling thread's
  // put transaction on the block's cache, a block the cache would keep waits for `end_put_tx`.
  static void put(void* data) { cache_type::put(bex::memory::header_type::headerOf(data)); }

  // A new private cache owned by the calling thread: every block from its own 1 MiB overflow slabs, no
  // put transactions. Only one thread at a time may take blocks from it.
  static void* createPrivateCache();
  // A block of at least size + 16 usable bytes from the private cache's overflow memory. `privateCache`
  // must be a live cache of `createPrivateCache`.
  static void* getPrivate(void* privateCache, std::uint64_t size, std::uint64_t& granted);
  // Gives the private cache up: it is emptied, and destroyed by the reaper once every block it handed out
  // has come back. A cache that is not (or no longer) a live private cache is left alone.
  static void destroyPrivateCache(void* privateCache);

  // Opens a put transaction on the calling thread's cache; false when one is open already or the cache
  // is private, in which case the caller must not call `end_put_tx` (nested brackets collapse into the
  // outermost).
  static bool start_put_tx();
  // Closes the calling thread's put transaction, handing every block it collected to its cache in one
  // step. Nothing when the thread holds none.
  static void end_put_tx();

  // Settings of the calling thread's cache. The four switches answer whether the call changed the flag.
  static bool enableDowngrade();
  static bool disableDowngrade();
  static bool enableOverflow();
  static bool disableOverflow();
  // Every block of the thread from overflow memory from now on.
  static void setOverflow();
  // The same, in slabs of `slabByteCount` bytes unless it is 0 (which keeps the slab size as it is).
  static void setFixedOverflow(std::uint64_t slabByteCount);
  // Fixed size of the thread's overflow slabs; 0 restores the adaptive size.
  static void setOverflowMaxSlabByteCount(std::uint64_t slabByteCount);
  // The smallest block the thread's cache hands out, header included.
  static void setMinAllocationByteCount(std::uint64_t byteCount);
  // Maps and unmaps the thread's overflow slabs through a copy of `impl` from now on.
  static void setMmapImpl(const bex::memory::mmap_impl& impl);
  // Back to the toolkit's mapping functions; the installed ones are kept but no longer called.
  static void unsetMmapImpl();
  // The start-up overflow settings of a bookmark subscription thread: fixed overflow in 1 MiB slabs,
  // unless `keepSharedBuffers` (the tuning flag that keeps those threads on the shared buffers) is set.
  static void setBookmarkOverflow(bool keepSharedBuffers);

  // Suspends / resumes overflow use in every live thread and private cache that follows downgrades.
  // Blocks already taken from overflow memory keep going back to it. Any thread.
  static void downgrade();
  static void upgrade();

  // Over every byte-out cache that exists: returns the overflow bytes mapped, and sets `inUse` to the
  // overflow bytes handed out and not yet returned. Any thread; the figures may lag a little.
  static std::uint64_t overflowByteCount(std::uint64_t& inUse);

  // Empties the calling thread's cache and releases its idle current overflow slab. Nothing (and no cache
  // made) when the thread has no byte-out cache.
  static void reset();

  // Fills the calling thread's cache at its start: takes 1024 blocks of a 1536-byte request as `get`
  // without an overflow request does, writes every granted byte once and gives them back, the last
  // first. With the initial settings that leaves 1024 blocks of 1664 bytes (1,703,936 bytes) for reuse.
  static void warmup();
  // The same with `count` blocks of `size` + 80 usable bytes, never from overflow memory; 0 does nothing.
  static void warmup_shared(std::uint64_t count, std::uint64_t size);
};

}  // namespace zarn
