#pragma once

namespace bex::lock {

// Tries a lock once for one scope: the owner asks `isLocked` whether it got it. The destructor releases
// only a lock this guard took and has not released early through `unlock`.
// Any lock with `try_lock` and `unlock` serves as `L`. A guard belongs to the thread that made it.
template <typename L>
class try_lock_guard {
 public:
  explicit try_lock_guard(L& lock) : _lock(&lock), _locked(lock.try_lock()) {}
  ~try_lock_guard() { unlock(); }
  try_lock_guard(const try_lock_guard&) = delete;
  try_lock_guard& operator=(const try_lock_guard&) = delete;

  bool isLocked() const noexcept { return _locked; }

  // Releases before the scope ends when this guard holds the lock; later calls and the destructor do
  // nothing.
  void unlock() {
    if (_locked) {
      _locked = false;
      _lock->unlock();
    }
  }

 private:
  L* _lock;
  bool _locked;
};

}  // namespace bex::lock
