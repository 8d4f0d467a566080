#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace _zarn_thread_monitor_detail {
class _zarn_thread_monitor_impl;
}

// Finds threads that stop making progress.
//
// Every long-running thread keeps a `monitored_thread` record, registers it with a check time-out, pings
// it as it works and marks it idle before it blocks. The monitor thread ("ZARN:THRD_MNTR") wakes once a
// second and reports (30-0000) each record whose counter has not moved for twice its time-out; while
// minidumps are enabled it asks the minidump write function for one dump when threads stay stuck long
// enough. The monitor also keeps the registered name of every thread by kernel thread id, runs the
// register-thread functions other components add, and names threads for the operating system.
//
// Every function does nothing (and answers 0, null or the empty string) before `init` and after
// `terminate`. The engine calls the lifecycle functions; any thread may call the others, but a thread
// registers, deregisters and pings only its own records. The monitor logs while it holds its registry
// mutex, so the logging path must never register, deregister or ask for thread names.
class zarn_thread_monitor {
 public:
  class monitored_thread;
  class timed_activity_monitor;

  using register_thread_function = std::function<void(const zarn_string& name)>;
  using minidump_write_function = std::function<void()>;

  // A time-out that makes the record the calling thread's current record without registering it.
  static constexpr std::uint64_t kUnmonitored = std::numeric_limits<std::uint64_t>::max();

  // Creates the monitor once; concurrent callers wait for the one that creates it.
  static void init();
  // Starts the monitor thread and returns once it runs; a second start does nothing.
  static void start();
  // Set the stop flag, or the shutdown-initiated flag, of every registered record.
  static void stop();
  static void initiateShutdown();
  // Logs the registration counts (24-0008) and joins the monitor thread; only the first call after a start.
  static void shutdown();
  // Destroys the monitor, shutting it down first when it runs. No thread may use it meanwhile.
  static void terminate();

  // Names the record, applies the time-out rule (at least 5 seconds; stuck after twice that) and, unless
  // `timeout` is kUnmonitored, logs 24-0005 and adds the record to the registry and the name index. The
  // record becomes the calling thread's current record (`g_pMonitor`) until it is deregistered. Returns it.
  static monitored_thread* registerThread(const zarn_string& name, std::uint64_t timeout, monitored_thread* record);
  // Removes a registered record (24-0006) and gives the calling thread back the current record it had
  // before. Idempotent: a record that is not registered is only unlinked from the current records.
  static void deregisterThread(monitored_thread* record);

  // Adds a function that `registerThread` calls with every name, in the order added. It must not add
  // another function.
  static void addRegisterThreadFunction(const register_thread_function& function);
  // Replaces the function that writes a minidump; set it before `enableMinidump`.
  static void setMinidumpWriteFunction(const minidump_write_function& function);
  // Lets the monitor ask for minidumps from now on; there is no way back.
  static void enableMinidump();
  // Makes `setCustomName` do nothing from now on.
  static void disableCustomNames();
  // Sets the calling thread's operating-system name (at most 15 characters are kept) when custom names are
  // enabled, returning prctl's result; otherwise 0.
  static int setCustomName(const zarn_string& name);

  // The registered name of a thread, or the empty string when it has none.
  static zarn_string threadName(pid_t threadId);
  static zarn_string threadName();

  // Advances the calling thread's current record, if it has one.
  static void pingCurrentThread() noexcept;

  // The calling thread's current record: the one it registered last and has not deregistered; null when
  // there is none.
  static inline thread_local monitored_thread* g_pMonitor = nullptr;
};

// One monitored thread or activity, owned by that thread (usually on its stack).
//
// The owner pings (one plain increment of a word in its own cache line) and idles; the monitor thread reads
// those words without locks and writes its own fields under the registry mutex. A record deregisters itself
// when destroyed, so a thread that unwinds past its registration leaves nothing behind.
class zarn_thread_monitor::monitored_thread {
 public:
  // `name` only goes to the allocator statistics; `registerThread` names the record.
  explicit monitored_thread(const zarn_string& name = zarn_string());
  ~monitored_thread();
  monitored_thread(const monitored_thread&) = delete;
  monitored_thread& operator=(const monitored_thread&) = delete;

  void ping() noexcept {
    _activityCounter.store(_activityCounter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  // Marks the record idle until the next ping: a thread calls it before it blocks.
  void idle() noexcept { _idleMark.store(_activityCounter.load(std::memory_order_relaxed), std::memory_order_relaxed); }

  // Set by `initiateShutdown` and `stop`; the owner's loop reads them to leave.
  bool isShutdownInitiated() const noexcept { return _shutdownInitiated.load(std::memory_order_relaxed) != 0; }
  bool isStopped() const noexcept { return _stopped.load(std::memory_order_relaxed) != 0; }

  // The per-record steps of the monitor; the monitor calls them under its registry mutex.
  //
  // Names the record and applies the time-out rule: below 5 seconds, check 5 and stuck threshold 10;
  // otherwise check t and threshold 2t, and above 10 seconds a minidump threshold of 5t. The counter and
  // the idle mark restart at 1, so the record counts as idle until its first ping.
  void init(const zarn_string& name, std::uint64_t timeout);
  // One check at `now` (seconds): false when the record is not due or made progress or is idle; true, with
  // the stuck count advanced, when it is stuck. `counter` receives the activity counter read when due.
  bool isStuck(std::int64_t now, std::uint64_t& counter);
  // Whether a stuck record with this counter should have a minidump: at most two while its counter stands
  // still, and only once it has been stuck for its minidump threshold.
  bool shouldWriteMinidump(std::int64_t now, std::uint64_t counter);
  // Records that a minidump was taken of the record with this counter.
  void writeMinidump(std::uint64_t counter, std::int64_t now);

  // The monitor writes the thresholds and counts under its registry mutex: read them while it is quiet.
  const zarn_string& name() const noexcept { return _name; }
  pid_t threadId() const noexcept { return _threadId; }
  std::uint64_t threadLogId() const noexcept { return _threadLogId; }
  std::uint64_t tag() const noexcept { return _tag; }
  std::uint64_t checkTimeout() const noexcept { return _checkTimeout; }
  std::int64_t stuckThreshold() const noexcept { return _stuckThreshold; }
  std::int64_t minidumpThreshold() const noexcept { return _minidumpThreshold; }
  std::uint64_t stuckCount() const noexcept { return _stuckCount; }
  std::uint64_t minidumpCount() const noexcept { return _minidumpCount; }
  std::uint64_t activityCounter() const noexcept { return _activityCounter.load(std::memory_order_relaxed); }
  bool isIdle() const noexcept { return activityCounter() == _idleMark.load(std::memory_order_relaxed); }
  bool isRegistered() const noexcept { return _registered.load(std::memory_order_acquire); }

 private:
  friend class zarn_thread_monitor;
  friend class _zarn_thread_monitor_detail::_zarn_thread_monitor_impl;

  zarn_string _name;
  pid_t _threadId;
  std::uint64_t _threadLogId;
  std::uint64_t _tag;
  // Owner-thread links of the current records: the record this one displaced, and the `g_pMonitor` of the
  // thread that linked it (null while not linked).
  monitored_thread* _pPreviousCurrent = nullptr;
  monitored_thread** _pCurrentSlot = nullptr;
  std::atomic<bool> _registered{false};

  // Written by the monitor under its registry mutex.
  alignas(64) std::int64_t _lastProgressTime;
  std::uint64_t _lastSeenCounter = 0;
  std::uint64_t _checkTimeout = 5;
  std::uint64_t _stuckCount = 0;
  std::uint64_t _minidumpCount = 0;
  std::int64_t _stuckThreshold = 10;
  std::int64_t _lastCheckTime;
  std::int64_t _minidumpThreshold = 60;
  std::uint64_t _counterAtLastMinidump = 0;
  std::uint64_t _timeOfLastMinidump = 0;

  // Written by the owner (counter and idle mark: one writer each, plain stores).
  alignas(64) std::atomic<std::uint64_t> _activityCounter{1};
  std::atomic<std::uint64_t> _idleMark{1};
  std::atomic<std::uint32_t> _shutdownInitiated{0};
  std::atomic<std::uint32_t> _stopped{0};
};

// A monitored record for an activity rather than a whole thread (a processing run, an acknowledgement
// loop): constructed with a name and a time-out, it registers its record and marks it idle; the owner pings
// and idles it, and it deregisters when done or destroyed.
class zarn_thread_monitor::timed_activity_monitor {
 public:
  timed_activity_monitor(const zarn_string& name, std::uint64_t timeout);
  ~timed_activity_monitor() = default;
  timed_activity_monitor(const timed_activity_monitor&) = delete;
  timed_activity_monitor& operator=(const timed_activity_monitor&) = delete;

  void ping() noexcept { _record.ping(); }
  void idle() noexcept { _record.idle(); }
  void deregister() { zarn_thread_monitor::deregisterThread(&_record); }
  monitored_thread& record() noexcept { return _record; }

 private:
  monitored_thread _record;
};

}  // namespace zarn
