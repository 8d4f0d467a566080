#pragma once

#include <algorithm>
#include <utility>

namespace bex {

// What `worklist` and `hybrid_worklist` share: every operation that needs nothing more than the array, its
// size and its capacity. All slots below the capacity hold constructed elements, and slots the list gives
// up return to the default element.
//
// Each list keeps those three fields in its own order and under its own names, in a `Fields` struct that
// this class derives from: `_pArray` and `_size`, a constructor from (array, size, capacity), and
// `_slotCount()` returning the capacity. Each list (Derived) decides how its array
// grows and how slots are reset, by providing:
//   void _grow();                          room for at least one more element
//   void _reserveNoCheck(size_type n);     room for n elements, n above the capacity
//   void _clear(size_type from) noexcept;  slots from `from` to the last live one back to the default
// Only the two lists derive from it.
template <typename Derived, typename Type, typename SizeType, typename Fields>
class worklist_base : protected Fields {
 public:
  using size_type = SizeType;

  size_type size() const noexcept { return _size; }
  bool empty() const noexcept { return _size == 0; }
  size_type allocated() const noexcept { return _slotCount(); }

  Type* begin() noexcept { return _pArray; }
  Type* end() noexcept { return _pArray + _size; }
  const Type* begin() const noexcept { return _pArray; }
  const Type* end() const noexcept { return _pArray + _size; }
  Type& operator[](size_type i) noexcept { return _pArray[i]; }
  const Type& operator[](size_type i) const noexcept { return _pArray[i]; }

  // A value inside this list's own array is copied (or taken) before the array grows under it.
  Type& push_back(const Type& value) {
    if (_size >= _slotCount()) {
      if (_holds(&value)) {
        Type copy(value);
        _self()._grow();
        return _append(std::move(copy));
      }
      _self()._grow();
    }
    _pArray[_size] = value;
    return _pArray[_size++];
  }

  // Appends by stealing value (a pointer is moved and value left null).
  Type& push_back_with_move(Type&& value) {
    if (_size >= _slotCount()) {
      if (_holds(&value)) {
        Type taken(std::move(value));
        _self()._grow();
        return _append(std::move(taken));
      }
      _self()._grow();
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
    _self()._clear(static_cast<size_type>(_size - n));
    _size = static_cast<size_type>(_size - n);
  }

  // Makes room for n elements when n exceeds the capacity; nothing otherwise.
  void reserve(size_type n) {
    if (_slotCount() < n) {
      _self()._reserveNoCheck(n);
    }
  }

  // Holds n copies of value.
  void assign(size_type n, const Type& value) {
    if (n > _slotCount() && _holds(&value)) {
      const Type copy(value);
      assign(n, copy);
      return;
    }
    reserve(n);
    std::fill(_pArray, _pArray + n, value);
    if (n < _size) {
      _self()._clear(n);
    }
    _size = n;
  }

  // Empties the list; the array and its capacity stay for reuse.
  void clear() noexcept {
    if (_size != 0) {
      _self()._clear(0);
      _size = 0;
    }
  }

  // Removes the element at position and closes the gap, keeping the order; a position outside the live
  // elements changes nothing.
  void erase(Type* position) noexcept {
    if (_pArray != nullptr && position >= _pArray && position < _pArray + _size) {
      erase(position, position + 1);
    }
  }

  // Removes the elements of [first, last) and closes the gap; a range not inside the live elements
  // changes nothing.
  void erase(Type* first, Type* last) noexcept {
    if (_size == 0 || first < _pArray || last <= first || last > _pArray + _size) {
      return;
    }
    for (Type *to = first, *from = last, *const end = _pArray + _size; from != end; ++to, ++from) {
      *to = std::move(*from);
    }
    const size_type removed = static_cast<size_type>(last - first);
    _self()._clear(static_cast<size_type>(_size - removed));
    _size = static_cast<size_type>(_size - removed);
  }

 protected:
  worklist_base(Type* array, size_type size, size_type allocated) noexcept : Fields(array, size, allocated) {}
  worklist_base(const worklist_base&) = delete;
  worklist_base& operator=(const worklist_base&) = delete;
  ~worklist_base() = default;

  // Moves value into the next slot, which must exist; value may already be that slot.
  Type& _append(Type&& value) {
    Type& slot = _pArray[_size];
    if (&slot != &value) {
      slot = std::move(value);
    }
    ++_size;
    return slot;
  }

  bool _holds(const Type* element) const noexcept {
    return _pArray != nullptr && element >= _pArray && element < _pArray + _slotCount();
  }

  using Fields::_pArray;
  using Fields::_size;
  using Fields::_slotCount;

 private:
  Derived& _self() noexcept { return static_cast<Derived&>(*this); }
};

}  // namespace bex
