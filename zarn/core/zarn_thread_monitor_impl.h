#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>

#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/base/hash_map.h"
#include "toolkit/util/base/worklist.h"
#include "toolkit/util/thread.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace zarn::_zarn_thread_monitor_detail {

// The monitor's clock: seconds as time() gives them. Tests substitute their own to drive time-outs.
using clock_function = std::int64_t (*)() noexcept;

// Installs `clock` (null: time() again) and returns the one installed before.
clock_function setClock(clock_function clock) noexcept;
std::int64_t now() noexcept;

// The next record tag: 1, 2, 3, ... for the life of the process.
std::uint64_t getNextMonitorTag() noexcept;

// The process's thread monitor, behind the static functions of `zarn_thread_monitor`. It lives in the
// monitor's init-once holder; see `zarn_thread_monitor` for the contract of each operation.
class _zarn_thread_monitor_impl {
 public:
  using monitored_thread = zarn_thread_monitor::monitored_thread;

  _zarn_thread_monitor_impl();
  // Shuts the monitor thread down first when it runs.
  ~_zarn_thread_monitor_impl();
  _zarn_thread_monitor_impl(const _zarn_thread_monitor_impl&) = delete;
  _zarn_thread_monitor_impl& operator=(const _zarn_thread_monitor_impl&) = delete;

  void start();
  void shutdown();
  void stop();
  void initiateShutdown();

  monitored_thread* registerThread(const zarn_string& name, std::uint64_t timeout, monitored_thread* record);
  void deregisterThread(monitored_thread* record);

  void addRegisterThreadFunction(const zarn_thread_monitor::register_thread_function& function);
  void setMinidumpWriteFunction(const zarn_thread_monitor::minidump_write_function& function);
  void enableMinidump() noexcept { _minidumpsEnabled.store(true, std::memory_order_release); }
  void disableCustomNames() noexcept { _customNamesEnabled.store(false, std::memory_order_release); }
  // prctl's result when custom names are enabled, else 0.
  int setCustomName(const zarn_string& name);

  zarn_string threadName(pid_t threadId);

  // One check cycle of the monitor thread: the check pass, the minidump pass when wanted, then the minidump
  // write function (outside the registry mutex) when the pass asked for a dump.
  void runCheckCycle();
  // Has the monitor thread run a check cycle that reads the clock after this call, and waits until it has
  // finished. False, running nothing, when the monitor thread does not run. Tests step the monitor with it.
  bool runCheckCycleOnMonitorThread();

  std::uint64_t registeredCount() const noexcept { return _registeredCount.load(std::memory_order_acquire); }
  std::uint64_t deregisteredCount() const noexcept { return _deregisteredCount.load(std::memory_order_acquire); }
  std::uint64_t minidumpRequestCount();

  // The calling thread's chain of current records (`g_pMonitor` and the records it displaced). Only the
  // thread that linked a record changes its links.
  static void linkCurrent(monitored_thread* record) noexcept;
  static void unlinkCurrent(monitored_thread* record) noexcept;

 private:
  // What the minidump pass needs of a record found stuck in this cycle.
  struct minidump_candidate {
    zarn_string name;
    std::uint64_t tag;
    std::uint64_t counter;
    pid_t threadId;
    std::uint64_t threadLogId;
    monitored_thread* record;
  };
  using candidate_map = std::map<std::uint64_t, minidump_candidate>;
  using name_index = bex::base::hash_map<pid_t, monitored_thread*, bex::base::hash_map_constants<4096>>;

  bool _isRunning() const noexcept { return _state.load(std::memory_order_acquire) == 0; }
  void _monitorThreadEntryPoint();
  void _waitForWakeUp() noexcept;
  // Both under the registry mutex.
  void _checkPass(std::int64_t now, candidate_map& candidates);
  bool _minidumpPass(std::int64_t now, const candidate_map& candidates);
  void _runCallbacks(const zarn_string& name);

  std::atomic<std::int64_t> _state{1};  // 1 not running, 0 running
  std::atomic<std::uint64_t> _registeredCount{0};
  std::atomic<std::uint64_t> _deregisteredCount{0};
  std::uint64_t _minidumpRequestCount = 0;
  std::int64_t _lastMinidumpRequestTime = 0;
  std::atomic<bool> _minidumpsEnabled{false};
  std::atomic<bool> _customNamesEnabled{true};
  bex::adaptive_mutex _registryMutex;
  bex::thread _thread;
  sem_t _wakeUp;
  bex::adaptive_mutex _callbackMutex;
  std::map<std::uint64_t, monitored_thread*> _registry;
  name_index _nameIndex;
  bex::worklist<zarn_thread_monitor::register_thread_function> _registerThreadFunctions;
  zarn_thread_monitor::minidump_write_function _minidumpWrite;
  pthread_barrier_t _startBarrier;
  // The test handshake of runCheckCycleOnMonitorThread: cycles asked for, and the last one served.
  std::atomic<std::uint64_t> _cyclesRequested{0};
  std::atomic<std::uint64_t> _cyclesServed{0};
};

// The monitor in its init-once holder; null before init and after terminate.
_zarn_thread_monitor_impl* instance() noexcept;

}  // namespace zarn::_zarn_thread_monitor_detail
