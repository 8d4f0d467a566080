#include "toolkit/lockfree/wait_info.h"

#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/pause.h"
#include "toolkit/util/system/strerror.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

namespace {

// What the record of an ended thread reads from then on: outside, no instance. Never written.
std::atomic<std::uint64_t> g_exitedCounter{0};
std::atomic<std::uintptr_t> g_exitedInstance{0};

constexpr std::uint64_t kInsideBit = 2;

void waitWhileInside(const thread_record& record, std::uintptr_t instance) noexcept {
  const std::uint64_t counter = record.counter->load(std::memory_order_acquire);
  if ((counter & kInsideBit) == 0 || record.instance->load(std::memory_order_acquire) != instance) {
    return;
  }
  // Any change means the thread has left, whether or not it has entered again since.
  while (record.counter->load(std::memory_order_acquire) == counter) {
    system::soft_pause();
  }
}

}  // namespace

void wait_info::wait(std::uintptr_t instance) noexcept {
  // The barrier comes first, so a thread that registers after the read of `_pending` is one whose entry
  // already sees the caller's unlinking store.
  _beforeWalk();
  if (_pending.load() != 0) {
    _lock.lock_write();
    _processUpdates();
    _lock.unlock_write();
  }
  _lock.lock_read();
  for (const thread_record* record = _records; record != nullptr; record = record->prev) {
    waitWhileInside(*record, instance);
  }
  _lock.unlock_read();
}

void wait_info::registerThread(std::atomic<std::uint64_t>* counter, std::atomic<std::uintptr_t>* instance) noexcept {
  void* block = memory::aligned::allocate<128>(sizeof(thread_record));
  thread_record* record = new (block) thread_record{counter, instance, this, nullptr, nullptr, nullptr, nullptr};

  _lock.lock_write();
  if (!_hasKey) {
    const int error = ::pthread_key_create(&_key, &_onThreadExit);
    if (error != 0) {
      // Without the key an ended thread's record would keep pointing into freed thread storage.
      system::abort("pthread_key_create failed: " + error::strerror(error));
    }
    _hasKey = true;
  }
  _pending.fetch_add(1);
  record->nextAdded = _added;
  _added = record;
  const pthread_key_t key = _key;
  _lock.unlock_write();

  const int error = ::pthread_setspecific(key, record);
  if (error != 0) {
    system::abort("pthread_setspecific failed: " + error::strerror(error));
  }
}

std::size_t wait_info::activeRecordCount() noexcept {
  std::size_t count = 0;
  _lock.lock_read();
  for (const thread_record* record = _records; record != nullptr; record = record->prev) {
    ++count;
  }
  _lock.unlock_read();
  return count;
}

void wait_info::_onThreadExit(void* record) noexcept {
  thread_record* ending = static_cast<thread_record*>(record);
  static_cast<wait_info*>(ending->owner)->_retire(ending);
}

void wait_info::_retire(thread_record* record) noexcept {
  // 0 is "never registered": an operation that a later destructor of this thread's teardown runs
  // registers afresh instead of running unseen on a retired record.
  record->counter->store(0, std::memory_order_release);
  _lock.lock_write();
  record->counter = &g_exitedCounter;
  record->instance = &g_exitedInstance;
  _pending.fetch_add(1);
  record->nextRetired = _retired;
  _retired = record;
  _lock.unlock_write();
}

void wait_info::_processUpdates() noexcept {
  for (thread_record* record = _added; record != nullptr;) {
    thread_record* const following = record->nextAdded;
    record->nextAdded = nullptr;
    record->next = nullptr;
    record->prev = _records;
    if (_records != nullptr) {
      _records->next = record;
    }
    _records = record;
    record = following;
  }
  _added = nullptr;

  for (thread_record* record = _retired; record != nullptr;) {
    thread_record* const following = record->nextRetired;
    thread_record* const older = record->prev;
    thread_record* const newer = record->next;
    if (record == _records) {
      _records = older;
    }
    if (newer != nullptr) {
      newer->prev = older;
    }
    if (older != nullptr) {
      older->next = newer;
    }
    memory::aligned::deallocate(record);
    record = following;
  }
  _retired = nullptr;
  _pending.store(0);
}

}  // namespace bex::lockfree::_lf_thread_tracker_detail
