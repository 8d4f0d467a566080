#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/thread_end_marker.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

// One thread's registration with the registry (`wait_info`) of one tracked structure type.
//
// The record holds the thread's own words for the type, which only that thread writes and any waiter
// reads; keeping them here rather than in the thread's storage means a waiter never reads the storage
// of an ended thread. Each record lies at the start of a 128-byte-aligned block of its own, so no two
// threads' words share a cache line. The links change only under the registry's lock.
//
// When the thread's end is recorded the thread drops its pointer to the record, which is then freed at
// the next processing. An operation that one of its later exit destructors runs registers again; such
// a record is held by `end` and freed only once the thread has really ended.
struct thread_record {
  std::atomic<std::uint64_t> counter;    // bit 1 set: inside an operation on `instance`
  std::atomic<std::uintptr_t> instance;  // the instance being (or last) operated on
  void* owner;                           // the registry, a `wait_info`
  thread_record** holder;                // the thread's pointer to this record; only the thread uses it
  thread_record* prev;                   // active list: the next older record
  thread_record* next;                   // active list: the next newer record
  thread_record* nextAdded;              // stack of records registered since the last processing
  thread_record* nextRetired;            // stack of records whose threads' ends are not yet processed
  thread_end_marker end;                 // held when registered during the thread's exit
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
