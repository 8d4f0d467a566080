#include "zarn/storage/zarn_mmap_file_allocator.h"

#include <new>

#include "toolkit/memory/allocate.h"

namespace zarn {

zarn_mmap_file_allocator::~zarn_mmap_file_allocator() {
  if (_impl == nullptr) return;
  _impl->~zarn_mmap_file_allocator_impl();
  bex::memory::aligned::deallocate(_impl);
}

zarn_mmap_file_allocator_impl* zarn_mmap_file_allocator::_create() {
  void* memory =
      bex::memory::aligned::allocate<alignof(zarn_mmap_file_allocator_impl)>(sizeof(zarn_mmap_file_allocator_impl));
  _impl = ::new (memory) zarn_mmap_file_allocator_impl();
  return _impl;
}

std::uint64_t zarn_mmap_file_allocator::init(const zarn_string& path, std::uint64_t minimumPayload,
                                             std::uint64_t slabsPerRegion, std::uint64_t regionMultiplier,
                                             std::uint64_t options) {
  if (_impl != nullptr) return kMmapFailed;
  return _create()->init(path, minimumPayload, slabsPerRegion, regionMultiplier, options);
}

std::uint64_t zarn_mmap_file_allocator::persistentInit(const zarn_string& path, std::uint64_t minimumPayload,
                                                       std::uint64_t slabsPerRegion, std::uint64_t regionMultiplier,
                                                       std::uint64_t options) {
  if (_impl != nullptr) return kMmapFailed;
  return _create()->persistentInit(path, minimumPayload, slabsPerRegion, regionMultiplier, options);
}

std::uint64_t zarn_mmap_file_allocator::open(const zarn_string& path) {
  if (_impl != nullptr) return kMmapFailed;
  return _create()->open(path);
}

std::uint64_t zarn_mmap_file_allocator::reinit() { return _impl == nullptr ? kMmapFailed : _impl->reinit(); }

void* zarn_mmap_file_allocator::allocate(std::uint64_t ownerKey, std::uint64_t sequence) {
  return _impl->allocate(ownerKey, sequence);
}

void* zarn_mmap_file_allocator::allocate() { return _impl->allocate(); }

void zarn_mmap_file_allocator::deallocate(void* payload) { _impl->deallocate(payload); }

void zarn_mmap_file_allocator::realloc(void* payload, std::uint64_t ownerKey, std::uint64_t sequence) {
  _impl->realloc(payload, ownerKey, sequence);
}

void zarn_mmap_file_allocator::recover(std::uint64_t ownerKey, const recover_callback& callback) {
  _impl->recover(ownerKey, callback);
}

void zarn_mmap_file_allocator::sync(void* address, std::uint64_t length) { _impl->sync(address, length); }

void zarn_mmap_file_allocator::syncUserMetadata() { _impl->syncUserMetadata(); }

void* zarn_mmap_file_allocator::pUserMetadata() { return _impl->pUserMetadata(); }

void zarn_mmap_file_allocator::reserveCheck() {
  if (_impl != nullptr) _impl->reserveCheck();
}

void zarn_mmap_file_allocator::remove() {
  if (_impl != nullptr) _impl->remove();
}

void zarn_mmap_file_allocator::shutdown() {
  if (_impl != nullptr) _impl->shutdown();
}

void zarn_mmap_file_allocator::close() {
  if (_impl != nullptr) _impl->close();
}

bool zarn_mmap_file_allocator::isOpen() const { return _impl != nullptr && _impl->isOpen(); }

}  // namespace zarn
