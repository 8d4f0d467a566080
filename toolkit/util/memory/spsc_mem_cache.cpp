#include "toolkit/util/memory/spsc_mem_cache.h"

#include <cstring>

#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/system_memory.h"

namespace bex {

void spsc_mem_cache_traits::map(mem_chunk& chunk, std::uint64_t usableByteCount) {
  const std::uint64_t mappingSize = mappingByteCount(usableByteCount);
  // The accounted mapping ends the process itself when the system refuses the memory.
  char* const mapping = static_cast<char*>(bex::system::memory::mmap(mappingSize, 0));
  std::memcpy(mapping, &mappingSize, sizeof mappingSize);
  chunk._pData = mapping + kHeaderByteCount;
  chunk._byteCount = usableByteCount;
  chunk._usedByteCount = 0;
}

void spsc_mem_cache_traits::unmap(mem_chunk& chunk) noexcept {
  if (chunk._pData == nullptr) {
    return;
  }
  char* const mapping = chunk._pData - kHeaderByteCount;
  std::uint64_t mappingSize;
  std::memcpy(&mappingSize, mapping, sizeof mappingSize);
  // A refused unmapping is reported by munmap itself; the chunk is gone for this arena either way.
  bex::system::memory::munmap(mapping, mappingSize);
  chunk._pData = nullptr;
}

spsc_mem_cache::spsc_mem_cache() {
  traits_type::map(_firstChunk, traits_type::kFirstChunkByteCount);
  _totalByteCount.setValue(traits_type::kFirstChunkByteCount);
}

std::uint64_t spsc_mem_cache::_rounded(std::uint64_t byteCount) {
  if (byteCount > traits_type::kMaxRequestByteCount) {
    bex::system::abort("mmap failed: out of memory");
  }
  return (byteCount + traits_type::kGranularity - 1) & ~(traits_type::kGranularity - 1);
}

void spsc_mem_cache::_reset(std::uint64_t requestCount) noexcept {
  _chunks.clear();
  _firstChunk._usedByteCount = 0;
  _pCurrent = &_firstChunk;
  _totalByteCount.setValue(_firstChunk._byteCount);
  _reserveCount.setValue(0);
  _resetCount = requestCount;
}

void spsc_mem_cache::_addChunk(std::uint64_t roundedByteCount) {
  std::uint64_t usable = traits_type::kFirstChunkByteCount;
  while (usable < roundedByteCount + traits_type::kSlackByteCount) {
    usable *= 2;
  }
  auto* chunk = new mem_chunk;
  traits_type::map(*chunk, usable);
  _chunks.push_back_with_move(intrusive_pointer<mem_chunk>(chunk));
  _pCurrent = chunk;
  _totalByteCount.setValue(_totalByteCount.getValue() + usable);
}

}  // namespace bex
