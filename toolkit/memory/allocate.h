#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

// The toolkit's heap functions: each is one call of the system allocator, inlined at the call site.
// None returns null: an exhausted heap ends the process through bex::system::abort with "allocate failed:
// out of memory" ("callocate failed: out of memory" for the zero-filled forms), since no component can
// recover from it. Any thread may call them, and a block may be released on another thread than the one
// that took it.
namespace bex {

namespace _allocate_detail {

[[noreturn]] void outOfMemory();
[[noreturn]] void outOfZeroedMemory();

// The first multiple of `alignment` strictly above `raw`: an already aligned raw address moves a whole
// `alignment` up, so the word before the result always lies inside the raw block.
constexpr std::uintptr_t alignAbove(std::uintptr_t raw, std::uintptr_t alignment) noexcept {
  return (raw + alignment) & ~(alignment - 1);
}

}  // namespace _allocate_detail

// A block of at least `byteCount` bytes from the system allocator.
inline void* allocate(std::uint64_t byteCount) {
  void* block = std::malloc(byteCount);
  if (block == nullptr) [[unlikely]] {
    _allocate_detail::outOfMemory();
  }
  return block;
}

// The same, zero-filled.
inline void* callocate(std::uint64_t byteCount) {
  void* block = std::calloc(1, byteCount);
  if (block == nullptr) [[unlikely]] {
    _allocate_detail::outOfZeroedMemory();
  }
  return block;
}

// Resizes a block of these functions (null: a new block), keeping its contents up to the smaller size;
// the old address is invalid afterwards. A size of 0 gives a minimal block rather than freeing, so that
// the answer is never null.
inline void* reallocate(void* address, std::uint64_t byteCount) {
  void* block = std::realloc(address, byteCount != 0 ? byteCount : 1);
  if (block == nullptr) [[unlikely]] {
    _allocate_detail::outOfMemory();
  }
  return block;
}

// Gives a block of the functions above back; null does nothing.
inline void deallocate(void* address) noexcept { std::free(address); }

// Blocks that start on an `Alignment` boundary, for shared structures that must not share cache lines
// with their neighbours (lock-free queue and map nodes, slab and cache records).
//
// The raw heap block is `Alignment` bytes larger than asked; the address handed out is the first
// multiple of `Alignment` strictly above the raw address, and the word just before it holds the raw
// address. Release such a block only with `deallocate` below (or by passing that stored raw address
// to bex::deallocate), never by passing the aligned address to bex::deallocate.
namespace memory::aligned {

namespace _aligned_detail {

// Places an aligned block in `raw`, a heap block `Alignment` bytes larger than the caller asked for.
template <std::size_t Alignment>
void* placeInRaw(void* raw) noexcept {
  const std::uintptr_t aligned = _allocate_detail::alignAbove(reinterpret_cast<std::uintptr_t>(raw), Alignment);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

template <std::size_t Alignment>
constexpr bool fits(std::uint64_t byteCount) noexcept {
  static_assert((Alignment & (Alignment - 1)) == 0 && Alignment >= 16, "a power of two of at least 16");
  return byteCount <= std::numeric_limits<std::uint64_t>::max() - Alignment;
}

}  // namespace _aligned_detail

template <std::size_t Alignment = 128>
void* allocate(std::uint64_t byteCount) {
  if (!_aligned_detail::fits<Alignment>(byteCount)) [[unlikely]] {
    _allocate_detail::outOfMemory();
  }
  return _aligned_detail::placeInRaw<Alignment>(bex::allocate(byteCount + Alignment));
}

// The same with the whole raw block zero-filled.
template <std::size_t Alignment = 128>
void* callocate(std::uint64_t byteCount) {
  if (!_aligned_detail::fits<Alignment>(byteCount)) [[unlikely]] {
    _allocate_detail::outOfZeroedMemory();
  }
  return _aligned_detail::placeInRaw<Alignment>(bex::callocate(byteCount + Alignment));
}

// The raw address that an aligned block keeps in the word before it.
inline void* rawAddress(void* address) noexcept { return static_cast<void**>(address)[-1]; }

// Releases a block of `allocate` or `callocate`; null does nothing.
inline void deallocate(void* address) noexcept {
  if (address != nullptr) {
    bex::deallocate(rawAddress(address));
  }
}

}  // namespace memory::aligned

}  // namespace bex
