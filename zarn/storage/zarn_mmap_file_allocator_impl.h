#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "toolkit/lockfree/mpmc_queue.h"
#include "toolkit/lockfree/mpmc_queue_traits.h"
#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/storage/zarn_mmap_file_format.h"

namespace zarn {

// The results of opening a slab file.
enum mmap_open_result : std::uint64_t { kMmapCreated = 1, kMmapRecovered = 2, kMmapFailed = 3 };

// The slab file behind zarn_mmap_file_allocator: the file, its mappings, the free list of slab labels and the
// index of in-use slabs found at recovery. Allocation and release are lock-free and make no system call
// unless the free list is empty; growth and close are serialised by the extension mutex. Opening and
// recovery run before the allocator is shared.
class alignas(128) zarn_mmap_file_allocator_impl {
 public:
  using recover_callback = std::function<bool(void* payload, std::uint64_t payloadByteCount, std::uint64_t sequence)>;

  // State bits.
  static constexpr std::uint64_t kRemoveOnClose = 1;
  static constexpr std::uint64_t kIgnoreInUse = 2;
  static constexpr std::uint64_t kShutdown = 4;
  static constexpr std::uint64_t kPopulate = 8;
  static constexpr std::uint64_t kReadMode = 16;

  zarn_mmap_file_allocator_impl() = default;
  ~zarn_mmap_file_allocator_impl();
  zarn_mmap_file_allocator_impl(const zarn_mmap_file_allocator_impl&) = delete;
  zarn_mmap_file_allocator_impl& operator=(const zarn_mmap_file_allocator_impl&) = delete;

  std::uint64_t init(const zarn_string& path, std::uint64_t minimumPayload, std::uint64_t slabsPerRegion,
                     std::uint64_t regionMultiplier, std::uint64_t options);
  std::uint64_t persistentInit(const zarn_string& path, std::uint64_t minimumPayload, std::uint64_t slabsPerRegion,
                               std::uint64_t regionMultiplier, std::uint64_t options);
  std::uint64_t open(const zarn_string& path);
  std::uint64_t reinit();

  void* allocate(std::uint64_t ownerKey, std::uint64_t sequence);
  void* allocate(std::uint64_t ownerKey);
  void* allocate();
  void deallocate(void* payload);
  void realloc(void* payload, std::uint64_t ownerKey, std::uint64_t sequence);
  void recover(std::uint64_t ownerKey, const recover_callback& callback);

  void sync(void* address, std::uint64_t length);
  void* pUserMetadata() const;
  void syncUserMetadata();
  void reserveCheck();
  void remove();
  void shutdown();
  void close();
  bool isOpen() const { return _fd >= 0; }

  std::uint64_t slabByteCount() const { return _slabByteCount; }
  std::uint64_t regionByteCount() const { return _regionByteCount; }
  std::uint64_t reserveThreshold() const { return _reserveThreshold; }
  std::uint64_t fileByteCount() const { return _fileByteCount; }
  std::uint64_t freeSlabCount() const { return _freeList.size(); }
  std::uint64_t sequenceCounter() const { return _sequence.load(std::memory_order_relaxed); }

 private:
  using label = mmap_file_format::slab_label;
  using free_list = bex::lockfree::mpmc_queue<bex::lockfree::mpmc_queue_traits<label*, 128, 2, false, true>>;

  struct region {
    std::byte* address;
    std::uint64_t length;
  };

  void _setGeometry(std::uint64_t minimumPayload, std::uint64_t slabsPerRegion, std::uint64_t regionMultiplier,
                    std::uint64_t options);
  std::uint64_t _init();
  std::uint64_t _open();
  std::uint64_t _create(std::uint64_t targetSize);
  bool _writeMetadata();
  bool _recoverMetadata();
  bool _mapMetadata();
  bool _initMMapRegion(std::uint64_t offset);
  bool _extendFile();
  bool _recoverSlabs();
  bool _mapDataArea();
  bool _takeGeometryFromFile();
  bool _scanSlabs();
  void _unmap();
  void _free(label& slab);
  std::uint64_t _nextSequence() { return _sequence.fetch_add(1, std::memory_order_relaxed); }
  bool _has(std::uint64_t bit) const { return (_state.load(std::memory_order_relaxed) & bit) != 0; }
  void _set(std::uint64_t bit) { _state.fetch_or(bit, std::memory_order_relaxed); }

  zarn_string _path;
  std::uint64_t _slabByteCount = 0;
  std::uint64_t _regionByteCount = 0;
  std::uint64_t _reserveThreshold = 0;
  std::uint64_t _fileByteCount = 0;
  int _fd = -1;
  // Shared by allocating threads, so that no two labels take the same default sequence.
  std::atomic<std::uint64_t> _sequence{0};
  std::atomic<std::uint64_t> _state{0};
  std::byte* _metadata = nullptr;
  free_list _freeList;
  bex::adaptive_mutex _extensionMutex;
  bex::adaptive_mutex _recoveryMutex;
  std::map<std::uint64_t, std::map<std::uint64_t, label*>> _recovered;
  std::vector<region> _regions;
};

}  // namespace zarn
