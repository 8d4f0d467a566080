#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace bex {

// What happens to an object whose last reference goes: the default is its destructor and ordinary heap
// deletion (types declared over-aligned get the matching aligned deletion from `delete`). Types that are
// pooled or torn down elsewhere name a policy of their own with the same static `release`.
struct default_ip_release_policy {
  template <typename T>
  static void release(T* object) noexcept {
    delete object;
  }
};

// Reference counting for `intrusive_pointer`. The counted type declares its count as its first member,
// `_refs`, a `bex::atomic` of 32 or 64 bits; every change is a locked read-modify-write with sequentially
// consistent ordering. Only the thread whose decrement reaches zero releases the object, so exactly one
// thread runs the policy however many drop references at once.
template <typename T, typename ReleasePolicy = default_ip_release_policy>
struct intrusive_pointer_traits {
  using release_policy = ReleasePolicy;

  static void ref(T* object) noexcept { object->_refs.increment(); }

  // `object` is never null: callers test first.
  static void unref(T* object) noexcept {
    if (object->_refs.decrement_and_fetch() == 0) {
      ReleasePolicy::release(object);
    }
  }
};

// A one-word pointer that shares an object through the count inside it. An object is created with count
// 0; the first pointer that takes it raises the count to 1. Moving a pointer steals it (the source becomes
// null and the count is unchanged), which is how the containers carry pointers when they grow.
//
// Any thread may copy or drop pointers to a shared object; one pointer variable must not be written by
// two threads at once.
template <typename T, typename Traits = intrusive_pointer_traits<T>>
class intrusive_pointer {
 public:
  using element_type = T;
  using traits_type = Traits;

  constexpr intrusive_pointer() noexcept = default;
  constexpr intrusive_pointer(std::nullptr_t) noexcept {}

  intrusive_pointer(T* object) noexcept : _pObject(object) {
    if (_pObject != nullptr) {
      Traits::ref(_pObject);
    }
  }

  intrusive_pointer(const intrusive_pointer& other) noexcept : intrusive_pointer(other._pObject) {}

  intrusive_pointer(intrusive_pointer&& other) noexcept : _pObject(other._pObject) { other._pObject = nullptr; }

  ~intrusive_pointer() {
    if (_pObject != nullptr) {
      Traits::unref(_pObject);
    }
  }

  // The new object gains its reference before the old one is dropped, so assigning the object a pointer
  // already holds never releases it.
  intrusive_pointer& operator=(T* object) noexcept {
    if (object != nullptr) {
      Traits::ref(object);
    }
    _replace(object);
    return *this;
  }

  intrusive_pointer& operator=(const intrusive_pointer& other) noexcept { return *this = other._pObject; }

  intrusive_pointer& operator=(intrusive_pointer&& other) noexcept {
    if (this != &other) {
      _replace(std::exchange(other._pObject, nullptr));
    }
    return *this;
  }

  intrusive_pointer& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  // Drops the reference held, if any, and leaves the pointer null.
  void reset() noexcept { _replace(nullptr); }

  void swap(intrusive_pointer& other) noexcept { std::swap(_pObject, other._pObject); }

  T* get() const noexcept { return _pObject; }
  T* operator->() const noexcept { return _pObject; }
  T& operator*() const noexcept { return *_pObject; }
  explicit operator bool() const noexcept { return _pObject != nullptr; }

  friend bool operator==(const intrusive_pointer& a, const intrusive_pointer& b) noexcept {
    return a._pObject == b._pObject;
  }
  friend bool operator==(const intrusive_pointer& a, const T* b) noexcept { return a._pObject == b; }
  friend bool operator==(const intrusive_pointer& a, std::nullptr_t) noexcept { return a._pObject == nullptr; }
  friend bool operator<(const intrusive_pointer& a, const intrusive_pointer& b) noexcept {
    return std::less<T*>()(a._pObject, b._pObject);
  }

 private:
  // Holds object, whose reference the caller has already taken, then drops the one held before. The field
  // changes first, so a release that reaches this pointer again sees the new object, never the freed one.
  void _replace(T* object) noexcept {
    T* previous = _pObject;
    _pObject = object;
    if (previous != nullptr) {
      Traits::unref(previous);
    }
  }

  T* _pObject = nullptr;
};

}  // namespace bex
