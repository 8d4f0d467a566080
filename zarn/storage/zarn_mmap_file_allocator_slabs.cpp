#include <cstring>
#include <mutex>

#include "zarn/storage/zarn_mmap_file_allocator_impl.h"

// Handing out, releasing and re-tagging slabs: lock-free unless the free list is empty.
namespace zarn {

namespace fmt = mmap_file_format;

// Other threads may take the slabs of a region this thread added, so it grows the file until it gets a slab
// or the file cannot grow; under the mutex it grows only a free list that is still empty.
void* zarn_mmap_file_allocator_impl::allocate(std::uint64_t ownerKey, std::uint64_t sequence) {
  label* slab = nullptr;
  while (!_freeList.try_pop(slab)) {
    std::lock_guard guard(_extensionMutex);
    if (_freeList.empty() && !_extendFile()) return nullptr;
  }
  slab->state = fmt::slab_state::in_use;
  slab->ownerKey = ownerKey;
  slab->sequence = sequence;
  fmt::sealLabel(*slab);
  return slab->payload();
}

void* zarn_mmap_file_allocator_impl::allocate(std::uint64_t ownerKey) { return allocate(ownerKey, _nextSequence()); }

void* zarn_mmap_file_allocator_impl::allocate() { return allocate(~std::uint64_t{0}); }

// After shutdown the slab stays in use on disk and out of the free list: it is offered to its owner again
// after the restart, so nothing may overwrite it before then.
void zarn_mmap_file_allocator_impl::deallocate(void* payload) {
  if (_has(kShutdown)) return;
  label& slab = *label::ofPayload(payload);
  std::memset(slab.payload(), 0, slab.payloadByteCount());
  _free(slab);
}

void zarn_mmap_file_allocator_impl::_free(label& slab) {
  slab.state = fmt::slab_state::free;
  fmt::sealLabel(slab);
  _freeList.push_back(&slab);
}

void zarn_mmap_file_allocator_impl::realloc(void* payload, std::uint64_t ownerKey, std::uint64_t sequence) {
  label& slab = *label::ofPayload(payload);
  slab.ownerKey = ownerKey;
  slab.sequence = sequence;
  fmt::sealLabel(slab);
}

}  // namespace zarn
