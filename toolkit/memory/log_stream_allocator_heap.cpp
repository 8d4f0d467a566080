#include "toolkit/memory/log_stream_allocator_heap.h"

#include <cstddef>
#include <cstring>

#include "toolkit/memory/allocate.h"
#include "toolkit/memory/log_stream_allocator.h"
#include "toolkit/memory/log_stream_allocator_traits.h"

namespace bex::_log_stream_allocator_detail::heap_block {

namespace {

using block_header = thread_allocator::block_header;

constexpr std::uint64_t header_byte_count = log_stream_allocator_traits::header_byte_count;
// The slab word of a heap block: no slab record lies at address 2, and the released bit stays clear.
constexpr std::uintptr_t heap_mark = 2;

block_header* headerOf(const void* block) noexcept { return thread_allocator::_header(const_cast<void*>(block)); }

}  // namespace

void* allocate(std::uint64_t byteCount) {
  const std::uint64_t blockByteCount = blockByteCountFor(byteCount);
  auto* header = static_cast<block_header*>(bex::memory::aligned::allocate(blockByteCount));
  header->_byteCount = blockByteCount;
  header->_pAllocator = nullptr;
  header->_slab = heap_mark;
  return reinterpret_cast<std::byte*>(header) + header_byte_count;
}

void* reallocate(void* block, std::uint64_t byteCount) {
  const std::uint64_t recorded = headerOf(block)->_byteCount;
  if (recorded >= blockByteCountFor(byteCount)) return block;
  void* grown = allocate(byteCount);
  std::memcpy(grown, block, recorded - header_byte_count);
  log_stream_allocator::deallocate(block);
  return grown;
}

bool isHeapBlock(const void* block) noexcept {
  const block_header* header = headerOf(block);
  return header->_pAllocator == nullptr && header->_slab == heap_mark;
}

void release(void* block) noexcept { bex::memory::aligned::deallocate(headerOf(block)); }

}  // namespace bex::_log_stream_allocator_detail::heap_block
