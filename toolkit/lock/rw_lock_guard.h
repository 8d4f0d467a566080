#pragma once

namespace bex::lock {

// Hold one mode of a reader/writer lock for one scope. Any lock with `lock_read`/`unlock_read`
// (respectively `lock_write`/`unlock_write`) serves as `L`; a guard belongs to the thread that made it.
template <typename L>
class read_lock_guard {
 public:
  explicit read_lock_guard(L& lock) noexcept : _lock(lock) { _lock.lock_read(); }
  ~read_lock_guard() { _lock.unlock_read(); }
  read_lock_guard(const read_lock_guard&) = delete;
  read_lock_guard& operator=(const read_lock_guard&) = delete;

 private:
  L& _lock;
};

template <typename L>
class write_lock_guard {
 public:
  explicit write_lock_guard(L& lock) noexcept : _lock(lock) { _lock.lock_write(); }
  ~write_lock_guard() { _lock.unlock_write(); }
  write_lock_guard(const write_lock_guard&) = delete;
  write_lock_guard& operator=(const write_lock_guard&) = delete;

 private:
  L& _lock;
};

}  // namespace bex::lock
