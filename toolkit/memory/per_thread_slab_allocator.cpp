#include "toolkit/memory/per_thread_slab_allocator.h"

#include "toolkit/util/system/abort.h"

namespace bex::memory::_per_thread_slab_allocator_detail {

namespace {

pthread_key_t createAnyKey() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) {
    bex::system::abort("per_thread_slab_allocator: no thread-specific key is left");
  }
  return key;
}

}  // namespace

pthread_key_t createThreadKey() {
  const pthread_key_t key = createAnyKey();
  if (key != 0) {
    return key;
  }
  // Key 0 would read as "not running": it stays taken, unused, for the life of the process, so the
  // library never hands it out again and this happens at most once.
  return createAnyKey();
}

void deleteThreadKey(pthread_key_t key) noexcept { pthread_key_delete(key); }

}  // namespace bex::memory::_per_thread_slab_allocator_detail
