#include "zarn/storage/zarn_mmap_file_allocator_impl.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/system.h"
#include "zarn/storage/zarn_file_operations.h"

namespace zarn {

namespace fmt = mmap_file_format;

namespace {

constexpr unsigned long kCreateRetryCount = 5;

}  // namespace

zarn_mmap_file_allocator_impl::~zarn_mmap_file_allocator_impl() { close(); }

void zarn_mmap_file_allocator_impl::_setGeometry(std::uint64_t minimumPayload, std::uint64_t slabsPerRegion,
                                                 std::uint64_t regionMultiplier, std::uint64_t options) {
  const std::uint64_t pageMask = bex::system::pageMask();
  _slabByteCount = (minimumPayload + fmt::kLabelByteCount + pageMask) & ~pageMask;
  _regionByteCount = regionMultiplier * slabsPerRegion * _slabByteCount;
  _reserveThreshold = slabsPerRegion > 4 ? slabsPerRegion / 4 : 1;
  if ((options & 1) != 0) _set(kPopulate);
}

std::uint64_t zarn_mmap_file_allocator_impl::init(const zarn_string& path, std::uint64_t minimumPayload,
                                                  std::uint64_t slabsPerRegion, std::uint64_t regionMultiplier,
                                                  std::uint64_t options) {
  _path = path;
  _setGeometry(minimumPayload, slabsPerRegion, regionMultiplier, options);
  _set(kRemoveOnClose | kIgnoreInUse);
  zarn_file_operations::unlink(_path, 0, {});
  return _init();
}

std::uint64_t zarn_mmap_file_allocator_impl::persistentInit(const zarn_string& path, std::uint64_t minimumPayload,
                                                            std::uint64_t slabsPerRegion,
                                                            std::uint64_t regionMultiplier, std::uint64_t options) {
  _path = path;
  _setGeometry(minimumPayload, slabsPerRegion, regionMultiplier, options);
  return _init();
}

std::uint64_t zarn_mmap_file_allocator_impl::reinit() {
  if (isOpen()) {
    close();
    zarn_file_operations::unlink(_path, 0, {});
  }
  return _init();
}

std::uint64_t zarn_mmap_file_allocator_impl::_init() {
  if (isOpen() || _regionByteCount == 0) return kMmapFailed;
  const std::uint64_t targetSize = fmt::kDataOffset + _regionByteCount;
  _fd = zarn_file_operations::open(_path, O_RDWR, 0, {}).fd;
  if (!isOpen()) return _create(targetSize);
  unsigned long size = 0;
  if (zarn_file_operations::fileByteCount(_fd, size) != 0 || size < targetSize ||
      (size - fmt::kDataOffset) % _regionByteCount != 0 || !_recoverMetadata() || !_mapMetadata()) {
    close();
    return kMmapFailed;
  }
  _fileByteCount = size;
  return _recoverSlabs() ? kMmapRecovered : kMmapFailed;
}

std::uint64_t zarn_mmap_file_allocator_impl::_create(std::uint64_t targetSize) {
  _fd = zarn_file_operations::create(_path, O_RDWR, targetSize, {}, kCreateRetryCount, {}).fd;
  if (!isOpen()) return kMmapFailed;
  _fileByteCount = fmt::kDataOffset;
  if (!_writeMetadata() || !_mapMetadata() || !_initMMapRegion(fmt::kDataOffset)) {
    close();
    return kMmapFailed;
  }
  return kMmapCreated;
}

std::uint64_t zarn_mmap_file_allocator_impl::open(const zarn_string& path) {
  _path = path;
  _set(kReadMode);
  return _open();
}

std::uint64_t zarn_mmap_file_allocator_impl::_open() {
  if (isOpen()) return kMmapFailed;
  _fd = zarn_file_operations::open(_path, O_RDWR, 0, {}).fd;
  if (!isOpen()) return kMmapFailed;
  unsigned long size = 0;
  if (zarn_file_operations::fileByteCount(_fd, size) != 0 || !_recoverMetadata() || !_mapMetadata()) {
    close();
    return kMmapFailed;
  }
  _fileByteCount = size;
  return _recoverSlabs() ? kMmapRecovered : kMmapFailed;
}

bool zarn_mmap_file_allocator_impl::_writeMetadata() {
  const fmt::metadata_block block = fmt::newMetadataBlock();
  return zarn_file_operations::pwrite(_fd, &block, sizeof(block), 0, 0) == static_cast<long>(sizeof(block));
}

bool zarn_mmap_file_allocator_impl::_recoverMetadata() {
  fmt::metadata_block block{};
  if (zarn_file_operations::preadAll(_fd, &block, sizeof(block), 0) != static_cast<long>(sizeof(block))) {
    bex::zarn_logger::log(bex::errors::E000065(_path, zarn_file_operations::errno_string(errno)));
    return false;
  }
  const std::uint32_t computed = fmt::metadataCrc(block);
  if (block.crc != computed || block.formatNumber != fmt::kFormatNumber) {
    bex::zarn_logger::log(bex::errors::E000064(_path, block.formatNumber, fmt::kFormatNumber, block.crc, computed));
    return false;
  }
  return true;
}

bool zarn_mmap_file_allocator_impl::_mapMetadata() {
  void* address =
      zarn_file_operations::mmap(_path, fmt::kMetadataPageByteCount, PROT_READ | PROT_WRITE, MAP_SHARED, _fd, 0);
  if (address == nullptr) {
    bex::zarn_logger::log(bex::errors::E000066(_path, zarn_file_operations::errno_string(errno)));
    return false;
  }
  _metadata = static_cast<std::byte*>(address);
  return true;
}

// Maps one region at `offset` and labels its slabs free, in ascending offset, into the free list.
bool zarn_mmap_file_allocator_impl::_initMMapRegion(std::uint64_t offset) {
  const int flags = MAP_SHARED | (_has(kPopulate) ? MAP_POPULATE : 0);
  void* address = zarn_file_operations::mmap(_path, _regionByteCount, PROT_READ | PROT_WRITE, flags, _fd, offset);
  if (address == nullptr) return false;
  auto* bytes = static_cast<std::byte*>(address);
  _regions.push_back({bytes, _regionByteCount});
  _fileByteCount = offset + _regionByteCount;
  for (std::uint64_t slab = 0; slab < _regionByteCount; slab += _slabByteCount) {
    auto* slabLabel = reinterpret_cast<label*>(bytes + slab);
    fmt::writeFreeLabel(*slabLabel, _slabByteCount, offset + slab, _nextSequence());
    _freeList.push_back(slabLabel);
  }
  return true;
}

// Grows the file by one region and maps it; the caller holds the extension mutex. A region that cannot be
// mapped is cut off again, so the file never ends in unlabelled slabs that a later recovery would reject.
bool zarn_mmap_file_allocator_impl::_extendFile() {
  if (!isOpen()) return false;
  const std::uint64_t oldEnd = _fileByteCount;
  if (zarn_file_operations::syncExtend(_path, _fd, _regionByteCount) != 0) return false;
  if (_initMMapRegion(oldEnd)) return true;
  zarn_file_operations::truncate(_fd, oldEnd, 0, {});
  return false;
}

void zarn_mmap_file_allocator_impl::reserveCheck() {
  if (_freeList.size() >= _reserveThreshold) return;
  std::lock_guard guard(_extensionMutex);
  _extendFile();
}

void* zarn_mmap_file_allocator_impl::pUserMetadata() const {
  return _metadata == nullptr ? nullptr : _metadata + fmt::kUserMetadataOffset;
}

void zarn_mmap_file_allocator_impl::syncUserMetadata() {
  if (_metadata != nullptr) ::msync(_metadata, fmt::kMetadataPageByteCount, MS_ASYNC);
}

// msync wants a page-aligned start; payloads begin a label's length into their page.
void zarn_mmap_file_allocator_impl::sync(void* address, std::uint64_t length) {
  const std::uint64_t start = reinterpret_cast<std::uint64_t>(address);
  const std::uint64_t pageStart = start & ~bex::system::pageMask();
  ::msync(reinterpret_cast<void*>(pageStart), length + (start - pageStart), MS_ASYNC);
}

void zarn_mmap_file_allocator_impl::remove() { _set(kRemoveOnClose); }

void zarn_mmap_file_allocator_impl::shutdown() { _set(kShutdown); }

void zarn_mmap_file_allocator_impl::close() {
  std::lock_guard guard(_extensionMutex);
  if (!isOpen()) return;
  _freeList.clear();
  _unmap();
  zarn_file_operations::close(_fd);
  _fd = -1;
  if (_has(kRemoveOnClose)) zarn_file_operations::unlink(_path, 0, {});
}

// A file about to be deleted is not worth flushing.
void zarn_mmap_file_allocator_impl::_unmap() {
  const bool flush = !_has(kRemoveOnClose);
  if (_metadata != nullptr) {
    if (flush) ::msync(_metadata, fmt::kMetadataPageByteCount, MS_SYNC);
    zarn_file_operations::munmap(_path, _metadata, fmt::kMetadataPageByteCount);
    _metadata = nullptr;
  }
  for (const region& mapped : _regions) {
    if (flush) ::msync(mapped.address, mapped.length, MS_ASYNC);
    zarn_file_operations::munmap(_path, mapped.address, mapped.length);
  }
  _regions.clear();
}

}  // namespace zarn
