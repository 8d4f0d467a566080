#pragma once

#include <cstdint>

namespace bex::_log_stream_allocator_detail {

// Log memory from the heap, for the times when no slab allocator may serve: before the logger's init
// and after its terminate, and while the calling thread is inside its own slab allocator (a refused slab
// mapping is reported through the logger, which must not carve from the half-changed allocator again).
//
// A heap block has the slab blocks' layout: 128-byte aligned, a 32-byte header with its size, no
// allocator and a mark in the slab word, and the caller's area after it. So sizes and addresses follow
// the slab rules, and `isHeapBlock` tells the two kinds apart from the header alone. Any thread may call
// any of these.
namespace heap_block {

// A block for a request of `byteCount` bytes.
void* allocate(std::uint64_t byteCount);

// At least `byteCount` bytes with the contents of `block` (either kind): `block` itself when it is large
// enough, else a new heap block holding its whole payload, `block` being released to its owner.
void* reallocate(void* block, std::uint64_t byteCount);

// True when `block` is a caller's address handed out by this heap path.
bool isHeapBlock(const void* block) noexcept;

// Frees a block of this heap path.
void release(void* block) noexcept;

}  // namespace heap_block

}  // namespace bex::_log_stream_allocator_detail
