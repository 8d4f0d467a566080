#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace bex {

// A growable array whose first storage is a run of elements placed directly after it, in the allocation
// of the object that embeds it as its last member; the owner chooses their number when it allocates that
// object. The owner constructs the inline elements at `inlineElements()`, hands them over with
// `useInline`, and destroys them itself after the worklist.
//
// It is filled in one go: `reserve` makes room for the elements about to be written, dropping what was
// held, then the owner sets the size and writes every element. Heap arrays come from the standard array
// allocation, which leaves the worklist unchanged when it throws. No locking: one thread at a time.
template <typename Type>
class runtime_hybrid_worklist {
 public:
  using value_type = Type;
  using size_type = unsigned long;

  // No storage yet: no elements and no room.
  runtime_hybrid_worklist() noexcept = default;
  runtime_hybrid_worklist(const runtime_hybrid_worklist&) = delete;
  runtime_hybrid_worklist& operator=(const runtime_hybrid_worklist&) = delete;

  // Frees a heap array; the inline elements are the owner's.
  ~runtime_hybrid_worklist() { _freeHeapArray(); }

  // Where the inline elements go: the first suitably aligned address after this object.
  Type* inlineElements() noexcept { return const_cast<Type*>(_inlineElements()); }

  // Makes the `count` elements that the owner has constructed at `inlineElements()` the storage, giving
  // up a heap array held before.
  void useInline(size_type count) noexcept {
    _freeHeapArray();
    _pArray = inlineElements();
    _allocatedCount = count;
  }

  // Makes room for at least n elements about to be written; the elements held are not kept. When the
  // storage is too small, a heap array of the smallest power of two not below n replaces it: the inline
  // elements are reset to the default element (releasing what they own) and stay in place, a previous
  // heap array is freed. The size is not changed.
  void reserve(size_type n) {
    if (_allocatedCount >= n) {
      return;
    }
    const size_type capacity = n <= 1 ? 1 : (1UL << 32) >> std::countl_zero(static_cast<std::uint32_t>(n - 1));
    Type* array = new Type[capacity]();
    if (_isInline()) {
      for (size_type i = 0; i < _allocatedCount; ++i) {
        _pArray[i] = Type();
      }
    } else {
      delete[] _pArray;
    }
    _pArray = array;
    _allocatedCount = capacity;
  }

  // Sets the number of elements in use; n must not exceed `allocated()`.
  void setSize(size_type n) noexcept { _size = n; }

  size_type size() const noexcept { return _size; }
  size_type allocated() const noexcept { return _allocatedCount; }
  bool isInline() const noexcept { return _isInline(); }

  Type* begin() noexcept { return _pArray; }
  Type* end() noexcept { return _pArray + _size; }
  const Type* begin() const noexcept { return _pArray; }
  const Type* end() const noexcept { return _pArray + _size; }
  Type& operator[](size_type i) noexcept { return _pArray[i]; }
  const Type& operator[](size_type i) const noexcept { return _pArray[i]; }

 private:
  const Type* _inlineElements() const noexcept {
    constexpr std::uintptr_t alignment = alignof(Type);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(this + 1);
    return reinterpret_cast<const Type*>((end + alignment - 1) & ~(alignment - 1));
  }

  bool _isInline() const noexcept { return _pArray == _inlineElements(); }

  void _freeHeapArray() noexcept {
    if (_pArray != nullptr && !_isInline()) {
      delete[] _pArray;
    }
    _pArray = nullptr;
  }

  size_type _size = 0;
  size_type _allocatedCount = 0;
  Type* _pArray = nullptr;
};

}  // namespace bex
