#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <set>

#include "toolkit/util/adaptive_mutex.h"
#include "zarn/core/zarn_init_once.h"
#include "zarn/engine/zarn_thread_tsd.h"

namespace zarn::_zarn_thread_tsd_detail {

// The process-wide state of zarn_thread_tsd. Built by the holder below; its destructor is the release
// that `terminate` and process exit perform.
class _zarn_thread_tsd_impl {
 public:
  using slot_array = zarn_thread_tsd::slot_array;

  // Creates the thread-exit key; a refusal by the thread library throws std::system_error.
  _zarn_thread_tsd_impl();
  // Runs in the holder's state 3: waits for thread-exit releases already past their state check, deletes
  // the key, frees every registered slot array with its slow table and empties the registry.
  ~_zarn_thread_tsd_impl();
  _zarn_thread_tsd_impl(const _zarn_thread_tsd_impl&) = delete;
  _zarn_thread_tsd_impl& operator=(const _zarn_thread_tsd_impl&) = delete;

  std::uint64_t createKey();
  void deleteFastKey(std::uint64_t key);

  // Adds the array to the registry and binds it to the calling thread's thread-exit key.
  void registerArray(slot_array* array);
  // Removes the array from the registry and frees it, when it is registered (true); otherwise does nothing.
  bool releaseRegistered(slot_array* array) noexcept;

  bool isRegistered(const void* array);
  std::uint64_t registeredCount();

  std::atomic<std::uint64_t>* generations() noexcept { return _generations; }

 private:
  pthread_key_t _threadExitKey;
  std::atomic<std::uint64_t> _nextKey{0};
  bex::adaptive_mutex _freeKeysMutex;
  std::set<std::uint64_t> _freeKeys;
  bex::adaptive_mutex _registryMutex;
  std::set<const void*> _registry;
  std::atomic<std::uint64_t> _generations[zarn_thread_tsd::kFastKeyCount];
};

// The component's holder; state 2 while the component runs.
extern constinit zarn_init_once<_zarn_thread_tsd_impl> g_tsd;

// A thread-exit release in progress. Releases and termination meet on one counter: a release adds itself
// before it reads the holder's state; termination, having left state 2, sets the counter's closing bit and
// waits until no release is counted before it destroys the registry. A release that finds the bit set
// leaves at once; one that does not is counted before termination looks, so termination waits for it.
class exit_release_scope {
 public:
  exit_release_scope() noexcept;
  ~exit_release_scope();
  exit_release_scope(const exit_release_scope&) = delete;
  exit_release_scope& operator=(const exit_release_scope&) = delete;

  // The running state, or null when the component is not in state 2 or is closing.
  _zarn_thread_tsd_impl* impl() const noexcept { return _impl; }

  // Called by termination after it left state 2: turns new releases away and returns once no release is
  // inside.
  static void closeAndWait() noexcept;
  // Called by termination once the registry is released: later releases read the state again.
  static void reopen() noexcept;

 private:
  _zarn_thread_tsd_impl* _impl;
};

// Frees a slot array and its slow table through the table's own destruction.
void freeSlotArray(zarn_thread_tsd::slot_array* array) noexcept;

// A zeroed, 128-byte aligned slot array whose raw block address sits in the word before it.
zarn_thread_tsd::slot_array* allocateSlotArray();

}  // namespace zarn::_zarn_thread_tsd_detail
