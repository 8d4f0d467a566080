#pragma once

#include <functional>

#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/memory/zarn_memory_cache_stats.h"

namespace zarn {

namespace _zarn_memory_cache_manager_detail {

// The one implementation object (zarn/memory/_zarn_memory_cache_manager.h), which owns every named cache's
// per-thread manager and every slab allocator registry.
class _zarn_memory_cache_manager;

// The implementation object, published by `init` before the object is marked ready. The nested caches'
// hot paths read it with one plain load and no state check: they may run only between `init` and
// `terminate`, which the engine's ordering guarantees. Neither `terminate` nor the exit-time holder clears
// it, so outside that window it may point at freed memory.
extern _zarn_memory_cache_manager* g_pMemoryCacheManager;

// "sow update cache": the name under which the statistics report the SOW listener update allocator.
extern const zarn_string g_sowUpdateCacheName;

}  // namespace _zarn_memory_cache_manager_detail

// The server's one owner of its pools of reusable memory: eleven named caches of objects and byte
// buffers (each a per-thread front cache per thread) and four slab allocator registries for fixed-shape
// records, with reclamation of ended threads' caches, statistics and diagnostics.
//
// The engine calls `init` at start (before any component takes memory from the caches), `logAll` early in
// its shutdown, `shutdown` among the last modules and `terminate` at the very end. The message processor
// manager reports thread ends; the transport manager's reaper calls `reap` at most every 5 seconds; the
// statistics component calls `getStats` once per sample. Every operation but `init` and `terminate` does
// nothing unless the manager is ready.
//
// Components take and return memory through the nested classes, each a set of static operations over one
// member of the implementation object, defined in a header of its own in this directory (the ten typed
// caches in typed_caches.h). Blocks may be returned from any thread, also after the thread that took them
// has ended.
class zarn_memory_cache_manager {
 public:
  // Outgoing byte buffers, with overflow slabs, private caches and put transactions.
  class byte_out_buffer_cache;

  // The typed object and buffer caches: `get(size, granted)` and `put(address)`.
  class byte_in_buffer_cache;
  class generic_byte_buffer_cache;
  class client_cache;
  class client_session_cache;
  class client_entitlement_cache;
  class client_status_cache;
  class xpath_value_data_buffer_cache;
  class xpath_value_set_cache;
  class query_context_cache;
  class subscription_cache;

  // Slab-allocated and heap records.
  class direct_buffer_allocator;
  class xpath_value_set_allocator;
  class sow_delete_allocator;
  class sow_listener_update_cache;
  class match_result_cache;

  using stats_callback = std::function<void(const zarn_memory_cache_stats&)>;

  zarn_memory_cache_manager() = delete;

  // Creates the implementation object once; concurrent callers return once it is ready. An exhausted heap
  // ends the process.
  static void init();
  // The module's shutdown step: the shutdown efficiency report of every named cache.
  static void shutdown();
  // Destroys the implementation object and everything it holds; a later `init` makes a fresh one. No
  // thread may use the caches meanwhile, and no block taken before may be returned afterwards.
  static void terminate();

  // Destroys the detached caches and slab allocators whose blocks have all come back. Value-set allocators
  // are reclaimed only when the calling thread has switched value sets to slabs itself.
  static void reap();
  // Detaches the caches and slab allocators of the calling thread, which takes no more memory (or gets
  // fresh ones if it does).
  static void threadTerminate();
  // Detaches the caches and slab allocators of the ended thread with this kernel thread id and owner
  // identity (its `bex::memory::owner_identity::current()`, taken on that thread). Kernel ids are reused,
  // so only what that very thread registered is detached; an id nobody knows, or one a later thread has
  // taken over, changes nothing.
  static void threadTerminate(int threadId, bex::memory::owner_identity::identity owner);

  // Thirteen records, types 1, 2, 4, 5, 7, 8 and 10 to 16 in that order, handed to `callback` (which must
  // not be empty) with no lock of the manager held, or appended to `list`.
  static void getStats(const stats_callback& callback);
  static void getStats(bex::worklist<zarn_memory_cache_stats>& list);
  // Logs the efficiency reports of every named cache ("all") or of the one named cache whose type number
  // `what` holds; any other text logs nothing.
  static void dumpDiagnostics(const zarn_string& what);
  // `dumpDiagnostics("all")`.
  static void logAll();
};

}  // namespace zarn
