#include "toolkit/lockfree/wait_info.h"

#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/pause.h"
#include "toolkit/util/system/strerror.h"

namespace bex::lockfree::_lf_thread_tracker_detail {

namespace {

// Set once this thread's end has been recorded for some tracked type: it is running its exit
// destructors, and no key destructor may be called for a registration it makes from now on.
thread_local bool t_threadIsEnding = false;

constexpr std::uint64_t kInsideBit = 2;

void waitWhileInside(const thread_record& record, std::uintptr_t instance) noexcept {
  const std::uint64_t counter = record.counter.load(std::memory_order_acquire);
  if ((counter & kInsideBit) == 0 || record.instance.load(std::memory_order_acquire) != instance) {
    return;
  }
  // Any change means the thread has left, whether or not it has entered again since.
  while (record.counter.load(std::memory_order_acquire) == counter) {
    system::soft_pause();
  }
}

void freeRecord(thread_record* record) noexcept {
  record->~thread_record();
  memory::aligned::deallocate(record);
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

thread_record* wait_info::registerThread(thread_record** holder) noexcept {
  void* block = memory::aligned::allocate<128>(sizeof(thread_record));
  thread_record* record = new (block) thread_record{{1}, {0}, this, holder, nullptr, nullptr, nullptr, nullptr, {}};
  *holder = record;
  // Its end is already recorded, so this record is retired at once and kept until the thread is gone.
  const bool ending = t_threadIsEnding;
  if (ending) {
    record->end.hold();
  }

  _lock.lock_write();
  if (!_hasKey) {
    const int error = ::pthread_key_create(&_key, &_onThreadExit);
    if (error != 0) {
      // Without the key no ended thread's record would ever be freed.
      system::abort("pthread_key_create failed: " + error::strerror(error));
    }
    _hasKey = true;
  }
  _pending.fetch_add(1);
  record->nextAdded = _added;
  _added = record;
  if (ending) {
    record->nextRetired = _retired;
    _retired = record;
  }
  const pthread_key_t key = _key;
  _lock.unlock_write();

  if (!ending) {
    const int error = ::pthread_setspecific(key, record);
    if (error != 0) {
      system::abort("pthread_setspecific failed: " + error::strerror(error));
    }
  }
  return record;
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
  // The thread lets go of the record, which the next processing may free: an operation that a later
  // destructor of this thread runs registers again instead of running on it.
  t_threadIsEnding = true;
  *record->holder = nullptr;
  _lock.lock_write();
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

  thread_record* stillEnding = nullptr;
  for (thread_record* record = _retired; record != nullptr;) {
    thread_record* const following = record->nextRetired;
    if (!record->end.hasEnded()) {
      // Registered during its thread's exit, which is still running: it stays active and pending.
      record->nextRetired = stillEnding;
      stillEnding = record;
      record = following;
      continue;
    }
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
    freeRecord(record);
    record = following;
  }
  _retired = stillEnding;
  _pending.store(stillEnding == nullptr ? 0 : 1);
}

}  // namespace bex::lockfree::_lf_thread_tracker_detail
