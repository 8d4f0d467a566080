#include "zarn/engine/zarn_thread_tsd.h"

#include "zarn/engine/zarn_thread_tsd_impl.h"

namespace zarn {

using _zarn_thread_tsd_detail::g_tsd;

namespace {

using impl_type = _zarn_thread_tsd_detail::_zarn_thread_tsd_impl;

// `get_slow` and `set` build the state themselves when nobody has yet.
impl_type& buildIfEmpty() { return g_tsd.create(); }

// The calling thread's slot array, created and registered on first use.
zarn_thread_tsd::slot_array* ownSlotArray() {
  if (zarn_thread_tsd::_pKeys == nullptr) {
    impl_type& impl = buildIfEmpty();
    zarn_thread_tsd::slot_array* array = _zarn_thread_tsd_detail::allocateSlotArray();
    impl.registerArray(array);
    zarn_thread_tsd::_pKeys = array;
  }
  return zarn_thread_tsd::_pKeys;
}

void* currentValue(const zarn_thread_tsd::slot_array& array, std::uint64_t key) noexcept {
  const zarn_thread_tsd::slot& s = array.slots[key];
  const std::uint64_t generation =
      zarn_thread_tsd::_pSeq.load(std::memory_order_relaxed)[key].load(std::memory_order_relaxed);
  return s.generation == generation ? s.value : nullptr;
}

}  // namespace

void zarn_thread_tsd::init() { buildIfEmpty(); }

void zarn_thread_tsd::terminate() {
  g_tsd.destroy();
  // The caller's storage is gone; forgetting it lets this thread use the component again after `init`.
  _pKeys = nullptr;
  _pSlowTable = nullptr;
}

std::uint64_t zarn_thread_tsd::create_key() {
  impl_type* impl = g_tsd.get();
  return impl != nullptr ? impl->createKey() : 0;
}

void zarn_thread_tsd::delete_key(std::uint64_t key) {
  impl_type* impl = g_tsd.get();
  if (impl == nullptr) {
    return;
  }
  if (key < kFastKeyCount) {
    impl->deleteFastKey(key);
  } else if (_pSlowTable != nullptr && key != kNoKey) {
    _pSlowTable->erase(key);
  }
}

void* zarn_thread_tsd::get_slow(std::uint64_t key) {
  if (key < kFastKeyCount) {
    if (_pKeys != nullptr) {
      return currentValue(*_pKeys, key);
    }
    ownSlotArray();
    return nullptr;
  }
  if (key == kNoKey) {
    return nullptr;
  }
  if (_pSlowTable != nullptr) {
    unsigned long value = 0;
    return _pSlowTable->find(key, value) ? reinterpret_cast<void*>(value) : nullptr;
  }
  slot_array* array = ownSlotArray();
  array->slowTable = new slow_table();
  _pSlowTable = array->slowTable;
  return nullptr;
}

void zarn_thread_tsd::set(std::uint64_t key, const void* value) {
  if (g_tsd.state() == zarn_init_once<impl_type>::none) {
    buildIfEmpty();
  }
  if (key < kFastKeyCount) {
    if (slot_array* array = _pKeys; array != nullptr) {
      slot& s = array->slots[key];
      s.value = const_cast<void*>(value);
      const std::uint64_t generation = _pSeq.load(std::memory_order_relaxed)[key].load(std::memory_order_relaxed);
      std::atomic_ref<std::uint64_t>(s.generation).store(generation, std::memory_order_release);
    }
  } else if (_pSlowTable != nullptr && key != kNoKey) {
    _pSlowTable->update(key, reinterpret_cast<unsigned long>(value));
  }
}

void zarn_thread_tsd::on_thread_exit(void* array) noexcept {
  const _zarn_thread_tsd_detail::exit_release_scope scope;
  impl_type* impl = scope.impl();
  if (impl == nullptr) {
    return;
  }
  slot_array* ending = static_cast<slot_array*>(array);
  // Another thread-exit destructor that runs later on this thread must not reach the freed storage.
  if (impl->releaseRegistered(ending) && ending == _pKeys) {
    _pKeys = nullptr;
    _pSlowTable = nullptr;
  }
}

bool zarn_thread_tsd::is_registered(const void* array) {
  impl_type* impl = g_tsd.get();
  return impl != nullptr && impl->isRegistered(array);
}

std::uint64_t zarn_thread_tsd::registered_count() {
  impl_type* impl = g_tsd.get();
  return impl != nullptr ? impl->registeredCount() : 0;
}

std::int64_t zarn_thread_tsd::state() noexcept { return g_tsd.state(); }

}  // namespace zarn
