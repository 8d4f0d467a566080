#pragma once

#include <cstddef>

namespace bex {

// The memory of log message text (bex::log_stream_buffer). Each thread that logs carves its blocks, without
// locks, from slabs of its own slab allocator; the logging thread gives them back once the record is
// written. A block may be released on any thread.
//
// The logger owns the life cycle: its `init` calls `init` before anything logs, its `terminate` calls
// `terminate` after the last record has been released, a thread that ends calls `threadTerminate`, and the
// reaper thread calls `reap` now and then to free the allocators of ended threads whose blocks have all
// come back.
//
// Outside that window (static initialisation, tests without a logger, after `terminate`) and for requests
// made while the calling thread is inside this allocator (the report of a refused slab mapping), blocks
// come from the heap; they carry a mark in their header, so `deallocate` and `reallocate` accept blocks of
// either kind at any time. A slab block must still be released before `terminate`.
//
// Every returned address lies 32 bytes past a 128-byte boundary. None of the calls returns null: exhausted
// memory ends the process.
class log_stream_allocator {
 public:
  // Creates the implementation object unless it exists; concurrent callers create one.
  static void init();

  // At least `bytes` writable bytes.
  static void* allocate(std::size_t bytes);

  // At least `bytes` bytes beginning with the contents of `block` (a live block of this allocator, never
  // null), which may be `block` itself: the last block of the calling thread's current slab grows in
  // place; any other is copied and released to its owner.
  static void* reallocate(void* block, std::size_t bytes);

  // Gives a block back to the allocator it came from; any thread may call it. Null does nothing.
  static void deallocate(void* block);

  // Frees the allocators of ended threads whose blocks have all come back; without a lock when there
  // are none.
  static void reap();

  // On a thread that is ending: sets its allocator aside for `reap`. A later allocation on the thread
  // gets a new allocator.
  static void threadTerminate();

  // Frees every allocator, abandoning those of ended threads that still have blocks out, and the
  // implementation object. Call it after every thread has stopped logging; `init` may follow.
  static void terminate();
};

}  // namespace bex
