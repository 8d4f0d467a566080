#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"
#include "zarn/storage/zarn_mmap_file_allocator_impl.h"

namespace zarn {

// Fixed-size blocks of memory that live in a file and survive a restart. The file grows by whole regions,
// each mapped separately, so payload pointers stay valid for the life of the file. Every slab carries a
// checked label saying whether it is in use and to which owner and sequence position it belongs; after a
// restart each owner collects its slabs in sequence order with `recover`. Clients keep a small header of
// their own in the user metadata area of the file's first page.
//
// Opening results: kMmapCreated (a new file), kMmapRecovered (an existing file, recovered) or kMmapFailed
// (failure, or the facade already holds a file). A facade takes one file for its whole life: a second
// `init`, `persistentInit` or `open` fails even after `close`.
//
// Any thread may allocate, release, re-tag and flush at once. Open, recover and reinit before sharing it.
class zarn_mmap_file_allocator {
 public:
  using recover_callback = zarn_mmap_file_allocator_impl::recover_callback;

  zarn_mmap_file_allocator() = default;
  ~zarn_mmap_file_allocator();
  zarn_mmap_file_allocator(const zarn_mmap_file_allocator&) = delete;
  zarn_mmap_file_allocator& operator=(const zarn_mmap_file_allocator&) = delete;

  // A scratch file: whatever is at `path` is deleted first, and the file is deleted again at close.
  std::uint64_t init(const zarn_string& path, std::uint64_t minimumPayload, std::uint64_t slabsPerRegion,
                     std::uint64_t regionMultiplier, std::uint64_t options);
  // Opens and recovers the file at `path`, or creates it. Options bit 0 populates the mappings.
  std::uint64_t persistentInit(const zarn_string& path, std::uint64_t minimumPayload, std::uint64_t slabsPerRegion,
                               std::uint64_t regionMultiplier, std::uint64_t options);
  // Opens an existing file for reading: geometry from the file, no free slabs, `recover` frees nothing.
  std::uint64_t open(const zarn_string& path);
  // Replaces the file by a new, empty one with the same path and geometry.
  std::uint64_t reinit();

  // The payload of a slab tagged with the owner and sequence; null when the file cannot grow.
  void* allocate(std::uint64_t ownerKey, std::uint64_t sequence);
  // Tagged with no owner and the next sequence value.
  void* allocate();
  void deallocate(void* payload);
  // Tags a slab in use with a new owner and sequence; the bytes stay where they are.
  void realloc(void* payload, std::uint64_t ownerKey, std::uint64_t sequence);
  // Offers the owner's recovered slabs in ascending sequence, once; a slab whose callback answers false is
  // released (its bytes are kept).
  void recover(std::uint64_t ownerKey, const recover_callback& callback);

  // Asynchronous flushes.
  void sync(void* address, std::uint64_t length);
  void syncUserMetadata();
  void* pUserMetadata();
  // Grows the file ahead of need when few free slabs remain; for a housekeeping thread.
  void reserveCheck();
  // The file is deleted at close.
  void remove();
  // Releases from now on leave the file untouched, so the slabs come back at the next recovery.
  void shutdown();
  void close();
  bool isOpen() const;

  // For inspection; null before the first opening.
  const zarn_mmap_file_allocator_impl* impl() const { return _impl; }

 private:
  zarn_mmap_file_allocator_impl* _create();

  zarn_mmap_file_allocator_impl* _impl = nullptr;
};

}  // namespace zarn
