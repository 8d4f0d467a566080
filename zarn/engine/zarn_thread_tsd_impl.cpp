#include "zarn/engine/zarn_thread_tsd_impl.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/spin_pause.h"
#include "toolkit/util/system/abort.h"

namespace zarn::_zarn_thread_tsd_detail {

constinit zarn_init_once<_zarn_thread_tsd_impl> g_tsd;

namespace {

// Thread-exit releases inside, plus the closing bit while termination runs; see exit_release_scope.
constinit std::atomic<std::uint64_t> g_releases{0};
constexpr std::uint64_t kClosing = std::uint64_t{1} << 63;

constexpr std::uintptr_t kArrayAlignment = 128;

}  // namespace

_zarn_thread_tsd_impl::_zarn_thread_tsd_impl() {
  const int error = ::pthread_key_create(&_threadExitKey, &zarn_thread_tsd::on_thread_exit);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "zarn_thread_tsd: pthread_key_create failed");
  }
  zarn_thread_tsd::_pSeq.store(_generations, std::memory_order_release);
}

_zarn_thread_tsd_impl::~_zarn_thread_tsd_impl() {
  exit_release_scope::closeAndWait();
  ::pthread_key_delete(_threadExitKey);
  zarn_thread_tsd::_pSeq.store(nullptr, std::memory_order_release);
  const std::lock_guard lock(_registryMutex);
  for (const void* array : _registry) {
    freeSlotArray(static_cast<slot_array*>(const_cast<void*>(array)));
  }
  _registry.clear();
  exit_release_scope::reopen();
}

std::uint64_t _zarn_thread_tsd_impl::createKey() {
  {
    const std::lock_guard lock(_freeKeysMutex);
    if (!_freeKeys.empty()) {
      const std::uint64_t key = *_freeKeys.begin();
      _freeKeys.erase(_freeKeys.begin());
      _generations[key].fetch_add(1);
      return key;
    }
  }
  const std::uint64_t key = _nextKey.fetch_add(1);
  if (key < zarn_thread_tsd::kFastKeyCount) {
    _generations[key].fetch_add(1);
  }
  return key;
}

void _zarn_thread_tsd_impl::deleteFastKey(std::uint64_t key) {
  const std::lock_guard lock(_freeKeysMutex);
  _freeKeys.insert(key);
  _generations[key].fetch_add(1);
}

void _zarn_thread_tsd_impl::registerArray(slot_array* array) {
  {
    const std::lock_guard lock(_registryMutex);
    _registry.insert(array);
  }
  // The thread library may need memory for the key's value; without it the array could never be freed.
  if (::pthread_setspecific(_threadExitKey, array) != 0) {
    bex::system::abort("allocate failed: out of memory");
  }
}

bool _zarn_thread_tsd_impl::releaseRegistered(slot_array* array) noexcept {
  const std::lock_guard lock(_registryMutex);
  if (_registry.erase(array) == 0) {
    return false;
  }
  freeSlotArray(array);
  return true;
}

bool _zarn_thread_tsd_impl::isRegistered(const void* array) {
  const std::lock_guard lock(_registryMutex);
  return _registry.contains(array);
}

std::uint64_t _zarn_thread_tsd_impl::registeredCount() {
  const std::lock_guard lock(_registryMutex);
  return _registry.size();
}

exit_release_scope::exit_release_scope() noexcept
    : _impl((g_releases.fetch_add(1, std::memory_order_acq_rel) & kClosing) == 0 ? g_tsd.get() : nullptr) {}

exit_release_scope::~exit_release_scope() { g_releases.fetch_sub(1, std::memory_order_release); }

void exit_release_scope::closeAndWait() noexcept {
  g_releases.fetch_or(kClosing, std::memory_order_acq_rel);
  bex::spin_pause backoff;
  while ((g_releases.load(std::memory_order_acquire) & ~kClosing) != 0) {
    backoff.pause();
  }
}

void exit_release_scope::reopen() noexcept { g_releases.fetch_and(~kClosing, std::memory_order_release); }

void freeSlotArray(zarn_thread_tsd::slot_array* array) noexcept {
  delete array->slowTable;
  bex::memory::aligned::deallocate(array);
}

zarn_thread_tsd::slot_array* allocateSlotArray() {
  // Zeroed by calloc, which takes fresh pages from the system for a block this large instead of clearing
  // a megabyte by hand.
  void* raw = std::calloc(1, sizeof(zarn_thread_tsd::slot_array) + kArrayAlignment);
  if (raw == nullptr) {
    bex::system::abort("allocate failed: out of memory");
  }
  const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(raw) + kArrayAlignment) & ~(kArrayAlignment - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<zarn_thread_tsd::slot_array*>(aligned);
}

}  // namespace zarn::_zarn_thread_tsd_detail
