#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace bex {

// A growable array that keeps its first StaticArrayCount elements inside the object and moves to a heap
// array only when more are appended; for short lists built on the stack or inside records. Once it has
// moved it never returns to the inline storage: emptying keeps the heap array, and only the destructor
// frees it. The inline elements exist for the object's whole life and hold the default element while the
// heap array is in use.
//
// Heap arrays come from the standard array allocation (never the toolkit heap, never a mapping); when it
// fails, std::bad_alloc leaves the list unchanged. No locking: one thread at a time.
template <typename Type, unsigned long StaticArrayCount, typename SizeType = unsigned long>
class hybrid_worklist {
  static_assert(StaticArrayCount > 0, "a hybrid worklist has at least one inline element");
  static_assert(std::is_same_v<SizeType, unsigned int> || std::is_same_v<SizeType, unsigned long>,
                "a hybrid worklist counts with unsigned int or unsigned long");

 public:
  using value_type = Type;
  using size_type = SizeType;
  using pointer = Type*;
  using const_pointer = const Type*;
  using iterator = Type*;
  using const_iterator = const Type*;
  using std_vector_type = std::vector<Type>;

  static constexpr size_type kStaticArrayCount = static_cast<size_type>(StaticArrayCount);

  hybrid_worklist() noexcept(std::is_nothrow_default_constructible_v<Type>) = default;

  // The copy takes other's capacity, spilled even when its elements would fit inline.
  hybrid_worklist(const hybrid_worklist& other) {
    if (other._allocatedCount > kStaticArrayCount) {
      _pArray = _newArray(other._allocatedCount);
      _allocatedCount = other._allocatedCount;
    }
    std::copy(other._pArray, other._pArray + other._size, _pArray);
    _size = other._size;
  }

  hybrid_worklist(hybrid_worklist&& other) noexcept(std::is_nothrow_move_assignable_v<Type>) {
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
    reserve(static_cast<size_type>(vector.size()));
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

  size_type size() const noexcept { return _size; }
  bool empty() const noexcept { return _size == 0; }
  size_type allocated() const noexcept { return _allocatedCount; }
  // Bytes of the heap array; 0 while inline.
  unsigned long memoryByteCount() const noexcept { return _isDynamic() ? _allocatedCount * sizeof(Type) : 0; }

  iterator begin() noexcept { return _pArray; }
  iterator end() noexcept { return _pArray + _size; }
  const_iterator begin() const noexcept { return _pArray; }
  const_iterator end() const noexcept { return _pArray + _size; }
  Type& operator[](size_type i) noexcept { return _pArray[i]; }
  const Type& operator[](size_type i) const noexcept { return _pArray[i]; }
  Type& first() noexcept { return _pArray[0]; }
  const Type& first() const noexcept { return _pArray[0]; }
  Type& last() noexcept { return _pArray[_size - 1]; }
  const Type& last() const noexcept { return _pArray[_size - 1]; }

  Type& push_back(const Type& value) {
    if (_size >= _allocatedCount) {
      if (_holds(&value)) {
        Type copy(value);
        _grow();
        return _append(std::move(copy));
      }
      _grow();
    }
    _pArray[_size] = value;
    return _pArray[_size++];
  }

  Type& push_back_with_move(Type&& value) {
    if (_size >= _allocatedCount) {
      if (_holds(&value)) {
        Type taken(std::move(value));
        _grow();
        return _append(std::move(taken));
      }
      _grow();
    }
    return _append(std::move(value));
  }

  // Appends without testing the capacity: the caller has reserved room.
  Type& push_back_no_check(const Type& value) {
    _pArray[_size] = value;
    return _pArray[_size++];
  }

  // Removes the last element (nothing when empty).
  void pop_back() noexcept { pop_back(1); }

  // Removes the last n elements, or all when there are fewer.
  void pop_back(size_type n) noexcept {
    n = std::min(n, _size);
    _clear(static_cast<size_type>(_size - n));
    _size = static_cast<size_type>(_size - n);
  }

  // Makes room for n elements: a heap array of the next power of two at or above n when n exceeds the
  // capacity; nothing otherwise.
  void reserve(size_type n) {
    if (n > _allocatedCount) {
      _reserveNoCheck(n);
    }
  }

  // Grows with default elements (slots past the size may still hold elements an assignment left there)
  // or drops elements from the end.
  void resize(size_type n) {
    if (n > _size) {
      reserve(n);
      std::fill(_pArray + _size, _pArray + n, Type{});
    } else {
      _clear(n);
    }
    _size = n;
  }

  // Holds n copies of value.
  void assign(size_type n, const Type& value) {
    if (n > _allocatedCount && _holds(&value)) {
      const Type copy(value);
      assign(n, copy);
      return;
    }
    reserve(n);
    std::fill(_pArray, _pArray + n, value);
    if (n < _size) {
      _clear(n);
    }
    _size = n;
  }

  // Empties the list; a heap array stays for reuse.
  void clear() noexcept {
    if (_size != 0) {
      _clear(0);
      _size = 0;
    }
  }

  // Empties the list and frees its heap array: the state of a new list.
  void release() noexcept {
    clear();
    if (_isDynamic()) {
      delete[] _pArray;
      _pArray = _array;
      _allocatedCount = kStaticArrayCount;
    }
  }

  // Removes the element at position and closes the gap; a position outside the live elements changes
  // nothing.
  void erase(Type* position) noexcept {
    if (position >= _pArray && position < _pArray + _size) {
      erase(position, position + 1);
    }
  }

  void erase(Type* first, Type* last) noexcept {
    if (_size == 0 || first < _pArray || last <= first || last > _pArray + _size) {
      return;
    }
    for (Type *to = first, *from = last, *const end = _pArray + _size; from != end; ++to, ++from) {
      *to = std::move(*from);
    }
    const size_type removed = static_cast<size_type>(last - first);
    _clear(static_cast<size_type>(_size - removed));
    _size = static_cast<size_type>(_size - removed);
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

  Type& _append(Type&& value) {
    Type& slot = _pArray[_size];
    if (&slot != &value) {
      slot = std::move(value);
    }
    ++_size;
    return slot;
  }

  bool _holds(const Type* element) const noexcept { return element >= _pArray && element < _pArray + _allocatedCount; }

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

  size_type _size = 0;
  size_type _allocatedCount = kStaticArrayCount;
  Type* _pArray = _array;
  Type _array[StaticArrayCount]{};
};

}  // namespace bex
