#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>

#include "zarn/engine/zarn_global.h"
#include "zarn/storage/zarn_file_calls.h"

// The retry conventions that every file operation shares.
namespace zarn::_zarn_file_operations_detail {

inline constexpr std::uint64_t kFirstRetryDelayNanoseconds = 250000;
inline constexpr std::uint64_t kPaceNanoseconds = 1000000;
// Descriptor-level retries follow each other at once for a second, then 1 ms apart, for 10 seconds.
inline constexpr double kPaceAfterSeconds = 1.0;
inline constexpr double kGiveUpAfterSeconds = 10.0;

inline bool isShutdown() noexcept {
  return zarn_global::instance::g_isShutdownInitiated.load(std::memory_order_relaxed);
}

// Errors that a later attempt of the same call may not meet.
inline bool isRetryable(int error) noexcept { return error == EINTR || error == EAGAIN || error == ENOMEM; }

// True when retrying must stop: shutdown has begun or the caller's predicate says no.
inline bool isRetryRefused(const std::function<bool()>& predicate) {
  return isShutdown() || (predicate && !predicate());
}

// The sleep before each retry: 250 microseconds, doubling every time, without an upper bound (the retry
// count bounds the total).
class retry_delay {
 public:
  void sleep(const file_calls& calls) {
    calls.sleep(_nanoseconds);
    _nanoseconds *= 2;
  }

 private:
  std::uint64_t _nanoseconds = kFirstRetryDelayNanoseconds;
};

// Paces a descriptor-level retry loop from its reference time.
class retry_pace {
 public:
  explicit retry_pace(const file_calls& calls) : _calls(calls), _reference(calls.seconds()) {}

  void restart() { _reference = _calls.seconds(); }
  double elapsed() const { return _calls.seconds() - _reference; }
  // Sleeps 1 ms when `elapsed` is a second or more.
  void pause(double elapsed) const {
    if (elapsed >= kPaceAfterSeconds) _calls.sleep(kPaceNanoseconds);
  }

 private:
  const file_calls& _calls;
  double _reference;
};

}  // namespace zarn::_zarn_file_operations_detail
