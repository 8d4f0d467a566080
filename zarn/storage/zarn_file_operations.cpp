#include "zarn/storage/zarn_file_operations.h"

#include <stdlib.h>

#include <atomic>
#include <memory>

#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/strerror.h"
#include "zarn/core/zarn_init_once.h"
#include "zarn/storage/_zarn_file_operations_impl.h"

namespace zarn {

namespace {

using _zarn_file_operations_detail::_zarn_file_operations_impl;

constexpr unsigned int kCreationMode = 0664;

constinit zarn_init_once<_zarn_file_operations_impl> g_holder;
std::atomic<_zarn_file_operations_impl*> g_impl{nullptr};

// The implementation; an operation called before the engine's `init` (a command-line tool, a test)
// creates it.
_zarn_file_operations_impl& impl() {
  _zarn_file_operations_impl* object = g_impl.load(std::memory_order_acquire);
  if (object != nullptr) return *object;
  zarn_file_operations::init();
  return *g_impl.load(std::memory_order_acquire);
}

}  // namespace

void zarn_file_operations::init() {
  _zarn_file_operations_impl& object = g_holder.create();
  systemFileCalls();  // looks pwritev up
  g_impl.store(&object, std::memory_order_release);
}

void zarn_file_operations::start() {
  if (_zarn_file_operations_impl* object = g_holder.get()) object->start();
}

void zarn_file_operations::shutdown() {
  if (_zarn_file_operations_impl* object = g_holder.get()) object->shutdown();
}

void zarn_file_operations::terminate() {
  g_impl.store(nullptr, std::memory_order_release);
  g_holder.destroy();
}

open_result zarn_file_operations::open(const zarn_string& path, int flags, unsigned long retryCount,
                                       const retry_predicate& predicate) {
  return impl().open(path, flags, kCreationMode, retryCount, predicate);
}

open_result zarn_file_operations::open(const zarn_string& path, int flags, unsigned int mode, unsigned long retryCount,
                                       const retry_predicate& predicate) {
  return impl().open(path, flags, mode, retryCount, predicate);
}

int zarn_file_operations::close(int fd) { return installedFileCalls().close(fd); }

void zarn_file_operations::ebadf(int) {}

long zarn_file_operations::pread(int fd, void* buffer, unsigned long count, unsigned long offset) {
  return impl().pread(fd, buffer, count, offset);
}

long zarn_file_operations::preadAll(int fd, void* buffer, unsigned long count, unsigned long offset) {
  return impl().preadAll(fd, buffer, count, offset);
}

long zarn_file_operations::pwrite(int fd, const void* data, unsigned long count, unsigned long offset, unsigned long) {
  return impl().pwrite(fd, data, count, offset);
}

long zarn_file_operations::pwritev(int fd, const iovec* vector, int vectorLength, unsigned long total, long offset) {
  return impl().pwritev(fd, vector, vectorLength, total, offset);
}

int zarn_file_operations::syncExtend(const zarn_string& name, int fd, unsigned long bytes) {
  return impl().syncExtend(name, fd, bytes);
}

int zarn_file_operations::syncExtendTo(const zarn_string& name, int fd, unsigned long size) {
  return impl().syncExtendTo(name, fd, size);
}

int zarn_file_operations::truncate(int fd, unsigned long length, unsigned long retryCount,
                                   const retry_predicate& predicate) {
  return impl().truncate(fd, length, retryCount, predicate);
}

int zarn_file_operations::unlink(const zarn_string& path, unsigned long retryCount, const retry_predicate& predicate) {
  return impl().unlink(path, retryCount, predicate);
}

int zarn_file_operations::createDirectory(const zarn_string& path) { return impl().createDirectory(path); }

open_result zarn_file_operations::create(const zarn_string& path, int flags, unsigned long initialSize,
                                         const prepare_function& prepare, unsigned long retryCount,
                                         const retry_predicate& predicate) {
  return impl().create(path, flags, initialSize, prepare, retryCount, predicate);
}

open_result zarn_file_operations::create(const zarn_string& path, int flags, unsigned long retryCount,
                                         const retry_predicate& predicate) {
  return impl().create(path, flags, 0, {}, retryCount, predicate);
}

int zarn_file_operations::rename(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                                 const retry_predicate& predicate) {
  return impl().rename(from, to, retryCount, predicate);
}

int zarn_file_operations::copy(const zarn_string& from, const zarn_string& to, unsigned long retryCount,
                               const retry_predicate& predicate) {
  return impl().copy(from, to, retryCount, predicate);
}

int zarn_file_operations::fileByteCount(int fd, unsigned long& size) { return impl().fileByteCount(fd, size); }

int zarn_file_operations::fileByteCount(const zarn_string& path, unsigned long& size) {
  return impl().fileByteCount(path, size);
}

int zarn_file_operations::lastModificationTime(int fd, zarn_datetime& time) {
  return impl().lastModificationTime(fd, time);
}

int zarn_file_operations::lastModificationTime(const zarn_string& path, zarn_datetime& time) {
  return impl().lastModificationTime(path, time);
}

int zarn_file_operations::isFileAccessible(const zarn_string& path) {
  return installedFileCalls().access(path.c_str(), R_OK) == 0 ? 0 : errno;
}

int zarn_file_operations::isFileAvailable(const zarn_string& path, unsigned long retryCount) {
  return impl().isFileAvailable(path, retryCount);
}

zarn_string zarn_file_operations::realpath(const zarn_string& path) {
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? zarn_string(resolved.get()) : zarn_string();
}

zarn_string zarn_file_operations::errno_string(int error) { return bex::error::strerror(error); }

void* zarn_file_operations::mmap(const zarn_string& path, unsigned long length, int protection, int flags, int fd,
                                 unsigned long offset) {
  return bex::mmap(path, length, protection, flags, fd, offset);
}

void* zarn_file_operations::mmap(const zarn_string& path, char* address, unsigned long length, int protection,
                                 int flags, int fd, unsigned long offset) {
  return bex::mmap(path, address, length, protection, flags, fd, offset);
}

void* zarn_file_operations::mmap(unsigned long length, int protection, int flags, unsigned long offset) {
  return bex::mmap(length, protection, flags, offset);
}

int zarn_file_operations::munmap(const zarn_string& path, void* address, unsigned long length) {
  return bex::munmap(path, address, length);
}

int zarn_file_operations::munmap(void* address, unsigned long length) { return bex::munmap(address, length); }

int zarn_file_operations::mprotect(const zarn_string& path, void* address, unsigned long length, int protection) {
  return bex::mprotect(path, address, length, protection);
}

int zarn_file_operations::mprotect(void* address, unsigned long length, int protection) {
  return bex::mprotect(address, length, protection);
}

}  // namespace zarn
