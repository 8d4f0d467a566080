#pragma once

#include <pthread.h>

#include <functional>
#include <new>
#include <utility>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/system/abort.h"

namespace bex::system {

// A process-wide holder that gives every thread its own T: a thread's object is made on its first use, by
// the holder's constructor callable, and reached from then on through a thread-local pointer with no
// library call. With FreeAtThreadExit the object is also registered under a thread-specific key whose
// destructor, `_destroyer`, frees it when the thread ends; without it the object outlives its thread and
// belongs to whoever the constructor handed it to.
//
// Objects live on 128-byte boundaries in blocks of the toolkit's aligned allocation, as `_default_ctor`
// makes them; a constructor callable of the owner's must make them the same way. The thread-local pointer
// belongs to the instantiation, so a component declares one holder per (T, FreeAtThreadExit), usually as
// a static. A thread's object is touched by that thread only: no lock is taken anywhere.
template <typename T, bool FreeAtThreadExit>
class per_thread_global {
 public:
  // Fills the slot it is given with the calling thread's new object.
  using constructor_type = std::function<void(T**)>;

  explicit per_thread_global(constructor_type constructor = &_default_ctor) : _constructor(std::move(constructor)) {
    if constexpr (FreeAtThreadExit) {
      if (pthread_key_create(&_key, &_destroyer) != 0) {
        bex::system::abort("per_thread_global: no thread-specific key is left");
      }
    }
  }

  // Destroys the constructor callable only: the key stays, and threads still running keep their objects.
  ~per_thread_global() = default;

  per_thread_global(const per_thread_global&) = delete;
  per_thread_global& operator=(const per_thread_global&) = delete;

  // The calling thread's object, made on its first use. An empty constructor callable throws
  // std::bad_function_call.
  T& get() {
    T* object = _pT;
    if (object != nullptr) [[likely]] {
      return *object;
    }
    return _create();
  }
  T* operator->() { return &get(); }

  // Makes a T in zero-filled memory at the first 128-byte boundary after the start of a block of the
  // toolkit's allocation, which keeps that start in the word before the object.
  static void _default_ctor(T** slot) {
    *slot = nullptr;
    *slot = ::new (bex::memory::aligned::callocate<128>(sizeof(T))) T();
  }

  // The key's destructor, run by the thread library on a thread that ends with an object: destroys it
  // and frees its block.
  static void _destroyer(void* value) noexcept {
    T* object = static_cast<T*>(value);
    if (_pT == object) {
      _pT = nullptr;
    }
    object->~T();
    bex::memory::aligned::deallocate(object);
  }

 private:
  [[gnu::noinline]] T& _create() {
    _constructor(&_pT);
    if (_pT == nullptr) {
      bex::system::abort("per_thread_global: the constructor made no object");
    }
    if constexpr (FreeAtThreadExit) {
      pthread_setspecific(_key, _pT);
    }
    return *_pT;
  }

  pthread_key_t _key{};
  constructor_type _constructor;

  static inline thread_local T* _pT = nullptr;
};

}  // namespace bex::system
