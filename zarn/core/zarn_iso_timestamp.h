#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The server's current time, transaction time and fixed-width ISO-8601 texts of time values (signed
// microseconds since 00:00:00 of Julian Day Number 0; 1970-01-01T00:00:00Z is 210,866,803,200,000,000).
//
// Formatting lies on every publish, so each thread keeps a cache, owned by the component's manager, with
// the text of the last second it wrote per form and the value of the last clock second it read. Within a
// second a call writes only the fraction digits and takes no lock. A thread's first call creates its cache
// under the manager's mutex (and the manager itself when it does not exist yet).
//
// Every writer takes a buffer and its size, writes no NUL and returns the count of characters written: 0,
// leaving the buffer untouched, when the buffer is too small or the value has no text. Any thread may call
// any function; none throws. The engine registers the component as "zarn_iso_timestamp" with `init` and
// `terminate`; no thread may use it between `terminate` and the next `init`.
class zarn_iso_timestamp {
 public:
  // How the current time is read: CLOCK_REALTIME through the link-time wrapper unless a test sets another.
  using clock_function = int (*)(clockid_t clock, timespec* time);

  // UTC "YYYYMMDDTHHMMSS.uuuuuuZ" (23 characters) for values from the Unix epoch through year 9999, "0"
  // for -1. Needs a buffer of 23 bytes.
  static std::size_t serialize(char* buffer, std::size_t size, std::int64_t value) noexcept;
  // The same in local time without the zone designator (22 characters), "0" for -1. Needs 23 bytes.
  static std::size_t serializeLocal(char* buffer, std::size_t size, std::int64_t value) noexcept;
  // UTC "YYYYMMDD-HH:MM:SS.mmm" (21 characters, milliseconds truncated). Needs 23 bytes.
  static std::size_t serializeSendingTime(char* buffer, std::size_t size, std::int64_t value) noexcept;

  // What `serialize` writes, as a new string; the shared empty string for 0.
  static zarn_string asString(std::int64_t value);
  // The current UTC time as `serialize` writes it.
  static zarn_string asString();

  // The current time, microseconds truncated.
  static std::int64_t now() noexcept;
  // The current time, or the last transaction time handed out when that is not older: transaction times
  // never go backwards, on any thread, even when the clock steps back.
  static std::int64_t txNow() noexcept;

  // Creates the manager unless it exists. Must run before the first `txNow`.
  static void init();
  // Frees every thread's cache and the manager; the last transaction time starts again from 0.
  static void terminate();
  // Frees the calling thread's caches; a thread calls it before it ends.
  static void threadTerminate();

  // Replaces the clock; null restores the real one. For tests: set it while no other thread reads the time.
  static void setClock(clock_function clock) noexcept;

  // The per-thread cache and the implementation object (zarn_iso_timestamp_manager.h); this component's own.
  struct timestamp_cache;
  struct _zarn_iso_timestamp_manager;
};

}  // namespace zarn
