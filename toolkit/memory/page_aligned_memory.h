#pragma once

#include <cstdint>

namespace bex {

// One anonymous, private, read-write memory mapping of whole pages that can be enlarged: a scratch or
// staging buffer that its owner sizes before (or while) it fills it. The region starts page-aligned and
// zero-filled; growth keeps the contents, zero-fills the added bytes and may move the region. The region
// never shrinks until `clear`.
//
// One owner at a time; its operations must not run concurrently with each other or with readers of the
// region. A mapping the system refuses ends the process (the mapping functions of toolkit/memory/mmap.h
// report it), and so does an unmapping the system refuses.
class page_aligned_memory {
 public:
  // Holds no region.
  page_aligned_memory() noexcept = default;
  // Maps `pageCount` pages. Zero pages is a request the system refuses, which ends the process.
  explicit page_aligned_memory(std::uint64_t pageCount);
  ~page_aligned_memory();
  page_aligned_memory(const page_aligned_memory&) = delete;
  page_aligned_memory& operator=(const page_aligned_memory&) = delete;

  // The region's address; null when there is none.
  void* memory() const noexcept { return _memory; }
  // The region's size in bytes, a multiple of the page size; 0 when there is none.
  std::uint64_t byteCount() const noexcept { return _byteCount; }
  // The region's size in whole pages.
  std::uint64_t pages() const noexcept;
  std::uint64_t pageCount() const noexcept { return pages(); }

  // Makes the region at least `pageCount` pages long.
  void reservePages(std::uint64_t pageCount);
  // Makes the region at least `byteCount` bytes long, rounded up to whole pages.
  void reserveSize(std::uint64_t byteCount);
  // Unmaps the region if there is one; the object can be reserved again afterwards.
  void clear();

 private:
  // Sets the size, then maps that many bytes; returns the region's address.
  void* _map(std::uint64_t byteCount);
  void _unmap();
  // Enlarges the region to `byteCount`, a page multiple larger than the current size.
  void _grow(std::uint64_t byteCount);

  void* _memory = nullptr;  // null exactly when _byteCount is 0
  std::uint64_t _byteCount = 0;
};

}  // namespace bex
