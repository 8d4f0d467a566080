#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/util/base/worklist_base.h"

namespace bex {

// A hybrid worklist's fields, in their order; its inline storage `_array` follows them.
template <typename Type, typename SizeType>
struct hybrid_worklist_fields {
  hybrid_worklist_fields(Type* array, SizeType size, SizeType allocatedCount) noexcept
      : _size(size), _allocatedCount(allocatedCount), _pArray(array) {}
  SizeType _slotCount() const noexcept { return _allocatedCount; }

  SizeType _size;
  SizeType _allocatedCount;  // the inline count while `_pArray` is the inline storage
  Type* _pArray;
};

// A growable array that keeps its first StaticArrayCount elements inside the object and moves to a heap
// array only when more are appended; for short lists built on the stack or inside records. Once it has
// moved it never returns to the inline storage: emptying keeps the heap array, and only the destructor
// frees it. The inline elements exist for the object's whole life and hold the default element while the
// heap array is in use.
//
// Heap arrays come from the standard array allocation (never the toolkit heap, never a mapping); when it
// fails, std::bad_alloc leaves the list unchanged. No locking: one thread at a time.
template <typename Type, unsigned long StaticArrayCount, typename SizeType = unsigned long>
class hybrid_worklist : public worklist_base<hybrid_worklist<Type, StaticArrayCount, SizeType>, Type, SizeType,
                                             hybrid_worklist_fields<Type, SizeType>> {
  static_assert(StaticArrayCount > 0, "a hybrid worklist has at least one inline element");
  static_assert(std::is_same_v<SizeType, unsigned int> || std::is_same_v<SizeType, unsigned long>,
                "a hybrid worklist counts with unsigned int or unsigned long");

  using base = worklist_base<hybrid_worklist<Type, StaticArrayCount, SizeType>, Type, SizeType,
                             hybrid_worklist_fields<Type, SizeType>>;

 public:
  using value_type = Type;
  using size_type = SizeType;
  using pointer = Type*;
  using const_pointer = const Type*;
  using iterator = Type*;
  using const_iterator = const Type*;
  using std_vector_type = std::vector<Type>;

  static constexpr size_type kStaticArrayCount = static_cast<size_type>(StaticArrayCount);

  hybrid_worklist() noexcept(std::is_nothrow_default_constructible_v<Type>) : base(_array, 0, kStaticArrayCount) {}

  // The copy takes other's capacity, spilled even when its elements would fit inline.
  hybrid_worklist(const hybrid_worklist& other) : base(_array, 0, kStaticArrayCount) {
    if (other._allocatedCount > kStaticArrayCount) {
      _pArray = _newArray(other._allocatedCount);
      _allocatedCount = other._allocatedCount;
    }
    std::copy(other._pArray, other._pArray + other._size, _pArray);
    _size = other._size;
  }

  hybrid_worklist(hybrid_worklist&& other) noexcept(std::is_nothrow_move_assignable_v<Type>)
      : base(_array, 0, kStaticArrayCount) {
    _take(std::move(other));
  }

  ~hybrid_worklist() {
    if (_isDynamic()) {
      delete[] _pArray;
    }
  }

  // Slots between the new and the old size are not reset: they keep their elements until overwritten,
  // cleared or destroyed with the list.
  hybrid_worklist& operator=(const hybrid_worklist& other) {
    if (this == &other) {
      return *this;
    }
    if (_allocatedCount < other._allocatedCount) {
      Type* array = _newArray(other._allocatedCount);
      _releaseStorage();
      _pArray = array;
      _allocatedCount = other._allocatedCount;
    }
    std::copy(other._pArray, other._pArray + other._size, _pArray);
    _size = other._size;
    return *this;
  }

  hybrid_worklist& operator=(hybrid_worklist&& other) noexcept(std::is_nothrow_move_assignable_v<Type>) {
    move(std::move(other));
    return *this;
  }

  hybrid_worklist& operator=(const std_vector_type& vector) {
    this->reserve(static_cast<size_type>(vector.size()));
    std::copy(vector.begin(), vector.end(), _pArray);
    if (vector.size() < _size) {
      _clear(static_cast<size_type>(vector.size()));
    }
    _size = static_cast<size_type>(vector.size());
    return *this;
  }

  // Takes other's elements (and its heap array when it has one); other is left empty and inline. What this
  // list held before is released.
  void move(hybrid_worklist&& other) noexcept(std::is_nothrow_move_assignable_v<Type>) {
    if (this == &other) {
      return;
    }
    release();
    _take(std::move(other));
  }

  // Bytes of the heap array; 0 while inline.
  unsigned long memoryByteCount() const noexcept { return _isDynamic() ? _allocatedCount * sizeof(Type) : 0; }

  Type& first() noexcept { return _pArray[0]; }
  const Type& first() const noexcept { return _pArray[0]; }
  Type& last() noexcept { return _pArray[_size - 1]; }
  const Type& last() const noexcept { return _pArray[_size - 1]; }

  // Grows with default elements (slots past the size may still hold elements an assignment left there)
  // or drops elements from the end.
  void resize(size_type n) {
    if (n > _size) {
      this->reserve(n);
      std::fill(_pArray + _size, _pArray + n, Type{});
    } else {
      _clear(n);
    }
    _size = n;
  }

  // Empties the list and frees its heap array: the state of a new list.
  void release() noexcept {
    this->clear();
    if (_isDynamic()) {
      delete[] _pArray;
      _pArray = _array;
      _allocatedCount = kStaticArrayCount;
    }
  }

 protected:
  bool _isDynamic() const noexcept { return _pArray != _array; }

  // Resets the slots from index `from` to the last live one to the default element; the size stays.
  void _clear(size_type from) noexcept {
    const Type prototype{};
    for (size_type i = from; i < _size; ++i) {
      _pArray[i] = prototype;
    }
  }

  // Moves the elements to a heap array for at least n elements (the next power of two).
  void _reserveNoCheck(size_type n) { _moveTo(_capacityFor(n)); }

 private:
  friend base;
  using base::_allocatedCount;
  using base::_pArray;
  using base::_size;

  // The smallest power of two at or above n, in 32-bit arithmetic.
  static size_type _capacityFor(unsigned long n) noexcept {
    return static_cast<size_type>(n <= 1 ? 1 : (1UL << 32) >> std::countl_zero(static_cast<std::uint32_t>(n - 1)));
  }

  static Type* _newArray(size_type count) { return new Type[count](); }

  void _grow() {
    while (_size >= _allocatedCount) {
      _moveTo(_capacityFor(2UL * _allocatedCount));
    }
  }

  // Moves the live elements into a new heap array of the given capacity. Inline slots given up return to
  // the default element; a previous heap array is freed.
  void _moveTo(size_type capacity) {
    Type* array = _newArray(capacity);
    std::move(_pArray, _pArray + _size, array);
    if (_isDynamic()) {
      delete[] _pArray;
    } else {
      _clear(0);
    }
    _pArray = array;
    _allocatedCount = capacity;
  }

  // Resets the live elements and frees a heap array, returning to the inline storage.
  void _releaseStorage() noexcept {
    if (_isDynamic()) {
      delete[] _pArray;
      _pArray = _array;
      _allocatedCount = kStaticArrayCount;
    } else {
      _clear(0);
    }
    _size = 0;
  }

  void _take(hybrid_worklist&& other) {
    if (other._isDynamic()) {
      _pArray = other._pArray;
      _allocatedCount = other._allocatedCount;
      _size = other._size;
      other._pArray = other._array;
      other._allocatedCount = kStaticArrayCount;
      other._size = 0;
      return;
    }
    std::move(other._pArray, other._pArray + other._size, _pArray);
    _size = other._size;
    other._clear(0);
    other._size = 0;
  }

  Type _array[StaticArrayCount]{};
};

}  // namespace bex
