#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/util/base/worklist_base.h"
#include "toolkit/util/base/worklist_storage.h"

namespace bex {

namespace worklist_detail {

// Ends the process: a capacity request beyond what the worklist can address.
[[noreturn]] void capacityExceeded(unsigned long requested, unsigned long limit) noexcept;

}  // namespace worklist_detail

// How a `worklist` obtains, fills and releases its arrays.
//
// Every slot of an array is a constructed element, from the moment the array is obtained until it is
// released. Elements fall into three kinds:
// - trivially copyable and destructible (numbers, raw pointers, plain records): filled by value
//   initialisation (all bits zero for numbers and pointers), carried bitwise, released without a pass;
// - other elements: carried by their move constructor when it cannot throw, else copied; the old slots are
//   destroyed with the old array. Intrusive pointers and worklists move by stealing (the source is left
//   null), so a pointer changes no count when an array grows; records without a move constructor are
//   copied.
// New slots of a record with a destructor are copies of one default element built for the purpose.
//
// Arrays whose byte size (slots × element size) is below 64 KiB come from the toolkit heap, larger ones
// are mapped in whole pages; `deallocate` works the kind out again from the count it is given, so it must
// always be the array's full capacity.
template <typename Type, typename SizeType = unsigned long, unsigned long MinAllocatedSize = 8>
struct worklist_traits {
  static_assert(std::is_same_v<SizeType, unsigned int> || std::is_same_v<SizeType, unsigned long>,
                "a worklist counts with unsigned int or unsigned long");
  static_assert(std::has_single_bit(MinAllocatedSize), "the first capacity is a power of two");

  using value_type = Type;
  using size_type = SizeType;

  static constexpr unsigned long kMinAllocatedSize = MinAllocatedSize;
  // A 64-bit counter addresses 2^32 elements; a 32-bit one 2^31 elements in less than 4 GiB.
  static constexpr unsigned long kMaxCapacity =
      std::is_same_v<SizeType, unsigned long> ? (1UL << 32)
                                              : std::min(1UL << 31, std::bit_floor(((1UL << 32) - 1) / sizeof(Type)));

  // The capacity for a request of n elements: the first capacity up to it, else the next power of two.
  static size_type capacityFor(unsigned long n) noexcept {
    if (n <= kMinAllocatedSize) {
      return static_cast<size_type>(kMinAllocatedSize);
    }
    if (n > kMaxCapacity) {
      worklist_detail::capacityExceeded(n, kMaxCapacity);
    }
    return static_cast<size_type>((1UL << 32) >> std::countl_zero(static_cast<std::uint32_t>(n - 1)));
  }

  static constexpr unsigned long byteCount(size_type count) noexcept { return count * sizeof(Type); }

  static Type* allocate_uninitialized(size_type count) {
    return static_cast<Type*>(worklist_storage::obtain(byteCount(count)));
  }

  // An array of count default elements.
  static Type* allocate(size_type count) {
    Type* array = allocate_uninitialized(count);
    try {
      construct(array, count, worklist_storage::isMapped(byteCount(count)));
    } catch (...) {
      worklist_storage::giveBack(array, byteCount(count));
      throw;
    }
    return array;
  }

  // Releases every slot, in index order, then the memory.
  static void deallocate(size_type count, Type* array) noexcept {
    destruct(array, count);
    worklist_storage::giveBack(array, byteCount(count));
  }

  // Fills count raw slots with the default element. zeroed: the memory is known to be all zero already. A
  // copy that fails leaves no slot built.
  static void construct(Type* first, size_type count, bool zeroed = false) {
    if constexpr (std::is_trivially_default_constructible_v<Type> && std::is_trivially_destructible_v<Type>) {
      if (!zeroed) {
        std::memset(static_cast<void*>(first), 0, byteCount(count));
      }
    } else if constexpr (std::is_trivially_destructible_v<Type>) {
      for (size_type i = 0; i < count; ++i) {
        ::new (static_cast<void*>(first + i)) Type();
      }
    } else {
      const Type prototype{};
      size_type built = 0;
      try {
        for (; built < count; ++built) {
          ::new (static_cast<void*>(first + built)) Type(prototype);
        }
      } catch (...) {
        destruct(first, built);
        throw;
      }
    }
  }

  // Carries count elements into raw slots; the sources stay constructed (null when stolen). Elements
  // whose move may throw are copied, so a failure leaves the sources whole and no slot built.
  static void construct_with_move(Type* destination, Type* source, size_type count) {
    if constexpr (std::is_trivially_copyable_v<Type>) {
      if (count != 0) {
        std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), byteCount(count));
      }
    } else {
      size_type built = 0;
      try {
        for (; built < count; ++built) {
          ::new (static_cast<void*>(destination + built)) Type(std::move_if_noexcept(source[built]));
        }
      } catch (...) {
        destruct(destination, built);
        throw;
      }
    }
  }

  static void destruct(Type* first, size_type count) noexcept {
    if constexpr (!std::is_trivially_destructible_v<Type>) {
      for (size_type i = 0; i < count; ++i) {
        first[i].~Type();
      }
    }
  }
};

// A worklist's fields, in their order: the array (null until the first growth), the number of live
// elements and the number of slots.
template <typename Type, typename SizeType>
struct worklist_fields {
  worklist_fields(Type* array, SizeType size, SizeType allocated) noexcept
      : _pArray(array), _size(size), _allocated(allocated) {}
  SizeType _slotCount() const noexcept { return _allocated; }

  Type* _pArray;
  SizeType _size;
  SizeType _allocated;
};

// The toolkit's growable array: one contiguous array whose capacity is a power of two of at least 8 and
// doubles when full. All slots up to the capacity hold constructed elements, and slots the list gives up
// are reset to the default element, so an emptied list keeps its array and its elements' own storage for
// reuse; nothing shrinks the array. Arrays of 64 KiB or more are memory mappings.
//
// No locking: a worklist belongs to one thread at a time, or to an owner that serialises access.
template <typename Type, typename Traits = worklist_traits<Type>>
class worklist : public worklist_base<worklist<Type, Traits>, Type, typename Traits::size_type,
                                      worklist_fields<Type, typename Traits::size_type>> {
  using base = worklist_base<worklist<Type, Traits>, Type, typename Traits::size_type,
                             worklist_fields<Type, typename Traits::size_type>>;

 public:
  using traits_type = Traits;
  using value_type = Type;
  using size_type = typename Traits::size_type;
  using pointer = Type*;
  using const_pointer = const Type*;
  using iterator = Type*;
  using const_iterator = const Type*;
  using std_vector_type = std::vector<Type>;

  worklist() noexcept : base(nullptr, 0, 0) {}

  // The copy has the source's capacity; slots past its elements hold the default element.
  worklist(const worklist& other) : base(nullptr, other._size, other._allocated) {
    if (_allocated == 0) {
      return;
    }
    Type* array = Traits::allocate_uninitialized(_allocated);
    size_type copied = 0;
    try {
      for (; copied < _size; ++copied) {
        ::new (static_cast<void*>(array + copied)) Type(other._pArray[copied]);
      }
      Traits::construct(array + _size, static_cast<size_type>(_allocated - _size),
                        worklist_storage::isMapped(Traits::byteCount(_allocated)));
    } catch (...) {
      Traits::destruct(array, copied);
      worklist_storage::giveBack(array, Traits::byteCount(_allocated));
      throw;
    }
    _pArray = array;
  }

  worklist(worklist&& other) noexcept : base(other._pArray, other._size, other._allocated) {
    other._pArray = nullptr;
    other._size = 0;
    other._allocated = 0;
  }

  ~worklist() {
    if (_pArray != nullptr) {
      Traits::deallocate(_allocated, _pArray);
    }
  }

  worklist& operator=(const worklist& other) {
    if (this != &other) {
      _copy(other, other._size, other._allocated);
    }
    return *this;
  }

  worklist& operator=(worklist&& other) noexcept {
    move(std::move(other));
    return *this;
  }

  // Takes other's array and elements; other is left without an array. The array held before is released.
  void move(worklist&& other) noexcept {
    if (this == &other) {
      return;
    }
    release();
    std::swap(_pArray, other._pArray);
    std::swap(_size, other._size);
    std::swap(_allocated, other._allocated);
  }

  worklist& operator=(const std_vector_type& vector) {
    _assign(vector.data(), vector.size(), vector.size());
    return *this;
  }

  // Makes this list hold copies of other's first n elements. An array that must grow is replaced by one
  // sized from capacityHint (the source's capacity when assigning), and its old contents are not kept.
  void _copy(const worklist& other, unsigned long n, unsigned long capacityHint) {
    n = std::min<unsigned long>(n, other._size);
    if (this == &other) {
      if (n < _size) {
        _clear(static_cast<size_type>(n));
        _size = static_cast<size_type>(n);
      }
      return;
    }
    _assign(other._pArray, n, capacityHint);
  }

  size_type capacity() const noexcept { return _allocated; }
  // Bytes held by the array (mappings in whole pages); 0 without an array.
  unsigned long memoryByteCount() const noexcept {
    return _pArray != nullptr ? worklist_storage::footprint(Traits::byteCount(_allocated)) : 0;
  }

  Type& front() noexcept { return _pArray[0]; }
  const Type& front() const noexcept { return _pArray[0]; }
  Type& back() noexcept { return _pArray[_size - 1]; }
  const Type& back() const noexcept { return _pArray[_size - 1]; }

  using base::push_back;

  // Appends the default element already held by the next slot.
  Type& push_back() {
    if (_size >= _allocated) {
      _grow();
    }
    return _pArray[_size++];
  }

  // Appends copies of other's elements (other may be this list).
  void push_back(const worklist& other) {
    const size_type count = other._size;
    this->reserve(static_cast<size_type>(_size + count));
    for (size_type i = 0; i < count; ++i) {
      _pArray[_size + i] = other._pArray[i];
    }
    _size = static_cast<size_type>(_size + count);
  }

  template <typename... Args>
  Type& emplace_back(Args&&... args) {
    if (_size >= _allocated) {
      _grow();
    }
    Type& slot = _pArray[_size];
    if constexpr (std::is_nothrow_constructible_v<Type, Args&&...>) {
      slot.~Type();
      ::new (static_cast<void*>(&slot)) Type(std::forward<Args>(args)...);
    } else {
      slot = Type(std::forward<Args>(args)...);
    }
    ++_size;
    return slot;
  }

  // Removes the last element; false when the list is empty.
  bool try_pop_back() noexcept {
    if (_size == 0) {
      return false;
    }
    this->pop_back(1);
    return true;
  }

  // Resets the slots from index `from` to the last live one to the default element; the size stays.
  void _clear(size_type from) noexcept {
    if (from >= _size) {
      return;
    }
    if constexpr (std::is_trivially_default_constructible_v<Type> && std::is_trivially_copyable_v<Type>) {
      std::memset(static_cast<void*>(_pArray + from), 0, Traits::byteCount(_size - from));
    } else {
      const Type prototype{};
      for (size_type i = from; i < _size; ++i) {
        _pArray[i] = prototype;
      }
    }
  }

  // Empties the list and gives its array back: the state of a new worklist.
  void release() noexcept {
    if (_pArray != nullptr) {
      Traits::deallocate(_allocated, _pArray);
    }
    _pArray = nullptr;
    _size = 0;
    _allocated = 0;
  }

  // Grows with default elements or drops elements from the end.
  void resize(size_type n) {
    if (n > _size) {
      this->reserve(n);
    } else {
      _clear(n);
    }
    _size = n;
  }

 protected:
  // Replaces the array by one of capacity max(8, next power of two >= n), even when that equals the
  // current capacity. The caller guarantees n >= size().
  void _reserveNoCheck(size_type n) { _rebuild(n); }

 private:
  friend base;
  using base::_allocated;
  using base::_pArray;
  using base::_size;

  // The new slots are built before any element moves, so a failure (a default element or a copy that
  // throws) leaves the list as it was.
  void _rebuild(unsigned long n) {
    const size_type capacity = Traits::capacityFor(std::max<unsigned long>(n, _size));
    Type* array = Traits::allocate_uninitialized(capacity);
    const bool zeroed = worklist_storage::isMapped(Traits::byteCount(capacity));
    try {
      Traits::construct(array + _size, static_cast<size_type>(capacity - _size), zeroed);
      try {
        Traits::construct_with_move(array, _pArray, _size);
      } catch (...) {
        Traits::destruct(array + _size, static_cast<size_type>(capacity - _size));
        throw;
      }
    } catch (...) {
      worklist_storage::giveBack(array, Traits::byteCount(capacity));
      throw;
    }
    if (_pArray != nullptr) {
      Traits::deallocate(_allocated, _pArray);
    }
    _pArray = array;
    _allocated = capacity;
  }

  // Doubles the capacity (8 for the first array).
  void _grow() { _rebuild(_allocated == 0 ? Traits::kMinAllocatedSize : 2UL * _allocated); }

  void _assign(const Type* source, unsigned long n, unsigned long capacityHint) {
    if (_size < n && _allocated < n) {
      if (_pArray != nullptr) {
        Traits::deallocate(_allocated, _pArray);
        _pArray = nullptr;
        _size = 0;
        _allocated = 0;
      }
      const size_type capacity = Traits::capacityFor(std::max(n, capacityHint));
      _pArray = Traits::allocate(capacity);
      _allocated = capacity;
    }
    for (unsigned long i = 0; i < n; ++i) {
      _pArray[i] = source[i];
    }
    if (n < _size) {
      _clear(static_cast<size_type>(n));
    }
    _size = static_cast<size_type>(n);
  }
};

}  // namespace bex
