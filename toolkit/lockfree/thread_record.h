#pragma once

#include <atomic>
#include <cstdint>

namespace bex::lockfree::_lf_thread_tracker_detail {

// One thread's registration with the registry (`wait_info`) of one tracked structure type.
//
// Each record lies at the start of a 128-byte-aligned block of its own, so no two threads' records
// share a cache line. The registry owns it and frees it only after the thread has ended. `counter` and
// `instance` point at the thread's own words for the type, which only that thread writes; when the
// thread ends they are pointed at constant "outside" words, so no walk ever reads the storage of an
// ended thread. The pointers and links change only under the registry's lock.
struct thread_record {
  std::atomic<std::uint64_t>* counter;    // bit 1 set: inside an operation on `*instance`
  std::atomic<std::uintptr_t>* instance;  // the instance being (or last) operated on
  void* owner;                            // the registry, a `wait_info`
  thread_record* prev;                    // active list: the next older record
  thread_record* next;                    // active list: the next newer record
  thread_record* nextAdded;               // stack of records registered since the last processing
  thread_record* nextRetired;             // stack of records whose threads ended since then
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
