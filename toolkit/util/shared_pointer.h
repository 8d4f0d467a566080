#pragma once

#include <utility>

#include "toolkit/util/atomic/atomic.h"

namespace bex {

// How a `shared_pointer` disposes of its object at the last reference: destructor and heap deletion.
struct default_sp_deletion_policy {
  template <typename T>
  static void destroy(T* object) noexcept {
    delete object;
  }
};

// A pointer whose count lives in a separate 32-bit cell on the heap, shared by all copies; for objects that
// carry no count of their own (loaded plug-in modules). The last copy to let go deletes the cell and then
// the object. Copies may be dropped on any threads; one variable must not be written by two at once.
template <typename T, typename DeletionPolicy = default_sp_deletion_policy>
class shared_pointer {
 public:
  using element_type = T;
  using count_type = bex::atomic<unsigned int>;

  constexpr shared_pointer() noexcept = default;

  // Takes ownership of `object`; a null object gives an empty pointer.
  explicit shared_pointer(T* object) : _pCount(object != nullptr ? new count_type(1) : nullptr), _pObject(object) {}

  shared_pointer(const shared_pointer& other) noexcept : _pCount(other._pCount), _pObject(other._pObject) {
    if (_pCount != nullptr) {
      _pCount->increment();
    }
  }

  shared_pointer(shared_pointer&& other) noexcept : _pCount(other._pCount), _pObject(other._pObject) {
    other._pCount = nullptr;
    other._pObject = nullptr;
  }

  ~shared_pointer() { destroy(); }

  shared_pointer& operator=(const shared_pointer& other) noexcept {
    shared_pointer copy(other);
    swap(copy);
    return *this;
  }

  shared_pointer& operator=(shared_pointer&& other) noexcept {
    shared_pointer taken(std::move(other));
    swap(taken);
    return *this;
  }

  // Drops this copy's share. Both fields are cleared every time, not only at the last reference, so a
  // pointer destroyed explicitly and then by its destructor never gives up its share twice.
  void destroy() noexcept {
    count_type* count = _pCount;
    T* object = _pObject;
    _pCount = nullptr;
    _pObject = nullptr;
    if (count != nullptr && count->decrement_and_fetch() == 0) {
      delete count;
      if (object != nullptr) {
        DeletionPolicy::destroy(object);
      }
    }
  }

  void swap(shared_pointer& other) noexcept {
    std::swap(_pCount, other._pCount);
    std::swap(_pObject, other._pObject);
  }

  T* get() const noexcept { return _pObject; }
  T* operator->() const noexcept { return _pObject; }
  T& operator*() const noexcept { return *_pObject; }
  explicit operator bool() const noexcept { return _pObject != nullptr; }

  // The number of copies sharing the object; 0 for an empty pointer.
  unsigned int use_count() const noexcept { return _pCount != nullptr ? _pCount->load() : 0; }

 private:
  count_type* _pCount = nullptr;
  T* _pObject = nullptr;
};

}  // namespace bex
