#include <sys/mman.h>

#include <mutex>
#include <vector>

#include "toolkit/util/system/system.h"
#include "zarn/storage/zarn_file_operations.h"
#include "zarn/storage/zarn_mmap_file_allocator_impl.h"

// Reopening a slab file: every label is checked, free slabs return to the free list in file order and
// in-use slabs wait in an index until their owner collects them.
namespace zarn {

namespace fmt = mmap_file_format;

bool zarn_mmap_file_allocator_impl::_recoverSlabs() {
  if ((_metadata == nullptr && !_mapMetadata()) || !_mapDataArea() ||
      (_slabByteCount == 0 && !_takeGeometryFromFile()) || !_scanSlabs()) {
    close();
    return false;
  }
  return true;
}

bool zarn_mmap_file_allocator_impl::_mapDataArea() {
  const std::uint64_t length = _fileByteCount - fmt::kDataOffset;
  const int flags = MAP_SHARED | (_has(kPopulate) ? MAP_POPULATE : 0);
  void* address = zarn_file_operations::mmap(_path, length, PROT_READ | PROT_WRITE, flags, _fd, fmt::kDataOffset);
  if (address == nullptr) return false;
  _regions.push_back({static_cast<std::byte*>(address), length});
  return true;
}

// A file opened for reading tells its slab size in its first label; each later growth adds one slab. The
// size must be a whole number of pages within the file, or the scan could not step through it.
bool zarn_mmap_file_allocator_impl::_takeGeometryFromFile() {
  const auto& first = *reinterpret_cast<const label*>(_regions.front().address);
  const std::uint64_t slabByteCount = first.slabByteCount;
  if (_regions.front().length < fmt::kLabelByteCount || first.crc != fmt::labelCrc(first) ||
      first.fileOffset != fmt::kDataOffset || slabByteCount == 0 || (slabByteCount & bex::system::pageMask()) != 0 ||
      slabByteCount > _regions.front().length) {
    return false;
  }
  _slabByteCount = slabByteCount;
  _regionByteCount = slabByteCount;
  _reserveThreshold = 1;
  return true;
}

// Checks every label of the data area, raises the sequence counter past every label's value, frees what is
// not in use (outside read mode; a failed scan's close empties the free list again) and indexes in-use slabs by owner
// and sequence; of two in-use slabs with the same owner and sequence only the first is indexed.
bool zarn_mmap_file_allocator_impl::_scanSlabs() {
  std::byte* const data = _regions.front().address;
  const bool readMode = _has(kReadMode);
  const bool ignoreInUse = _has(kIgnoreInUse);
  std::vector<label*> inUse;
  std::uint64_t nextSequence = _sequence.load(std::memory_order_relaxed);
  for (std::uint64_t offset = fmt::kDataOffset; offset + _slabByteCount <= _fileByteCount; offset += _slabByteCount) {
    auto* slab = reinterpret_cast<label*>(data + (offset - fmt::kDataOffset));
    if (!fmt::isLabelOf(*slab, _slabByteCount, offset)) return false;
    if (slab->state == fmt::slab_state::in_use && !ignoreInUse) {
      inUse.push_back(slab);
    } else if (!readMode) {
      _freeList.push_back(slab);
    }
    if (nextSequence <= slab->sequence) nextSequence = slab->sequence + 1;
  }
  _sequence.store(nextSequence, std::memory_order_relaxed);
  std::lock_guard guard(_recoveryMutex);
  for (label* slab : inUse) _recovered[slab->ownerKey].try_emplace(slab->sequence, slab);
  return true;
}

// Each slab leaves the index once its callback has answered, so a callback that throws never causes a slab
// it already released to be offered again.
void zarn_mmap_file_allocator_impl::recover(std::uint64_t ownerKey, const recover_callback& callback) {
  std::lock_guard guard(_recoveryMutex);
  const auto owner = _recovered.find(ownerKey);
  if (owner == _recovered.end()) return;
  auto& slabs = owner->second;
  for (auto entry = slabs.begin(); entry != slabs.end(); entry = slabs.erase(entry)) {
    label& slab = *entry->second;
    if (!callback(slab.payload(), slab.payloadByteCount(), slab.sequence) && !_has(kReadMode)) _free(slab);
  }
  _recovered.erase(owner);
}

}  // namespace zarn
