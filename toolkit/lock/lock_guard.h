#pragma once

namespace bex::lock {

// Holds a lock for one scope: locks on construction, unlocks on destruction.
//
// `unlock` releases early through the guard, which then leaves the lock alone: the lock may by then
// belong to another thread, so only the guard's own flag may decide whether the destructor releases.
// Any lock with `lock` and `unlock` serves as `L`. A guard belongs to the thread that made it.
template <typename L>
class lock_guard {
 public:
  explicit lock_guard(L& lock) : _lock(&lock) {
    lock.lock();
    _locked = true;
  }
  ~lock_guard() { unlock(); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;

  // Releases before the scope ends; later calls and the destructor do nothing.
  void unlock() {
    if (_locked) {
      _locked = false;
      _lock->unlock();
    }
  }

  bool isLocked() const noexcept { return _locked; }

 private:
  L* _lock;
  bool _locked = false;
};

}  // namespace bex::lock
