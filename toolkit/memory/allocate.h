#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// The toolkit's heap functions. None returns null: an exhausted heap ends the process through
// bex::system::abort with "allocate failed: out of memory", since no component can recover from it.
// Any thread may call them.
namespace bex {

// A block of at least `byteCount` bytes from the system allocator.
void* allocate(std::uint64_t byteCount);
// The same, zero-filled.
void* callocate(std::uint64_t byteCount);
// Gives a block of `allocate` or `callocate` back; null does nothing.
void deallocate(void* address) noexcept;

namespace _allocate_detail {

[[noreturn]] void outOfMemory();

// The first multiple of `alignment` strictly above `raw`: an already aligned raw address moves a whole
// `alignment` up, so the word before the result always lies inside the raw block.
constexpr std::uintptr_t alignAbove(std::uintptr_t raw, std::uintptr_t alignment) noexcept {
  return (raw + alignment) & ~(alignment - 1);
}

}  // namespace _allocate_detail

// Blocks that start on an `Alignment` boundary, for structures that must not share cache lines.
//
// The raw heap block is `Alignment` bytes larger than asked; the address handed out is the first
// multiple of `Alignment` strictly above the raw address, and the word just before it holds the raw
// address. Release such a block only with `deallocate` below (or by passing that stored raw address
// to bex::deallocate), never by passing the aligned address to bex::deallocate.
namespace memory::aligned {

template <std::size_t Alignment = 128>
void* allocate(std::uint64_t byteCount) {
  static_assert((Alignment & (Alignment - 1)) == 0 && Alignment >= 16, "a power of two of at least 16");
  if (byteCount > std::numeric_limits<std::uint64_t>::max() - Alignment) {
    _allocate_detail::outOfMemory();
  }
  void* raw = bex::allocate(byteCount + Alignment);
  const std::uintptr_t aligned = _allocate_detail::alignAbove(reinterpret_cast<std::uintptr_t>(raw), Alignment);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

// The raw address that an aligned block keeps in the word before it.
inline void* rawAddress(void* address) noexcept { return static_cast<void**>(address)[-1]; }

// Releases a block of `allocate`; null does nothing.
inline void deallocate(void* address) noexcept {
  if (address != nullptr) {
    bex::deallocate(rawAddress(address));
  }
}

}  // namespace memory::aligned

}  // namespace bex
