#include "zarn/core/zarn_thread_monitor_impl.h"

#include <errno.h>
#include <sys/prctl.h>
#include <time.h>

#include <mutex>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/allocator_stats.h"
#include "toolkit/util/sleep.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/wrap/link_wrappers.h"

namespace zarn::_zarn_thread_monitor_detail {

namespace {

// Seconds of quiet after one minidump request before the monitor asks for another.
constexpr std::int64_t kMinidumpRequestSpacing = 9;
constexpr std::uint64_t kMonitorThreadTimeout = 1;
constexpr std::uint64_t kHandshakePollNanoseconds = 1'000'000;

std::int64_t systemClock() noexcept { return static_cast<std::int64_t>(::time(nullptr)); }

std::atomic<clock_function> g_clock{&systemClock};
std::atomic<std::uint64_t> g_nextTag{1};

// Lets `start` go on however the monitor thread's set-up ends: a thread that fails to set up must not
// leave `start` waiting for ever.
class start_barrier_release {
 public:
  explicit start_barrier_release(pthread_barrier_t& barrier) noexcept : _barrier(barrier) {}
  ~start_barrier_release() { release(); }
  start_barrier_release(const start_barrier_release&) = delete;
  start_barrier_release& operator=(const start_barrier_release&) = delete;

  void release() noexcept {
    if (!_released) {
      _released = true;
      ::pthread_barrier_wait(&_barrier);
    }
  }

 private:
  pthread_barrier_t& _barrier;
  bool _released = false;
};

}  // namespace

clock_function setClock(clock_function clock) noexcept {
  return g_clock.exchange(clock != nullptr ? clock : &systemClock);
}

std::int64_t now() noexcept { return g_clock.load(std::memory_order_acquire)(); }

std::uint64_t getNextMonitorTag() noexcept { return g_nextTag.fetch_add(1, std::memory_order_relaxed); }

_zarn_thread_monitor_impl::_zarn_thread_monitor_impl() {
  ::sem_init(&_wakeUp, 0, 0);
  ::pthread_barrier_init(&_startBarrier, nullptr, 2);
}

_zarn_thread_monitor_impl::~_zarn_thread_monitor_impl() {
  shutdown();
  ::pthread_barrier_destroy(&_startBarrier);
  ::sem_destroy(&_wakeUp);
}

void _zarn_thread_monitor_impl::start() {
  std::int64_t notRunning = 1;
  if (!_state.compare_exchange_strong(notRunning, 0)) {
    return;
  }
  bool started = false;
  try {
    started = _thread.start([this] { _monitorThreadEntryPoint(); }, 0);
  } catch (...) {
    _state.store(1, std::memory_order_release);
    throw;
  }
  if (!started) {
    _state.store(1, std::memory_order_release);
    return;
  }
  ::pthread_barrier_wait(&_startBarrier);
}

void _zarn_thread_monitor_impl::shutdown() {
  std::int64_t running = 0;
  if (!_state.compare_exchange_strong(running, 1)) {
    return;
  }
  bex::zarn_logger::log(bex::errors::E240008(registeredCount(), deregisteredCount()));
  ::sem_post(&_wakeUp);
  _thread.join();
}

void _zarn_thread_monitor_impl::stop() {
  const std::lock_guard guard(_registryMutex);
  for (const auto& entry : _registry) {
    entry.second->_stopped.store(1, std::memory_order_relaxed);
  }
}

void _zarn_thread_monitor_impl::initiateShutdown() {
  const std::lock_guard guard(_registryMutex);
  for (const auto& entry : _registry) {
    entry.second->_shutdownInitiated.store(1, std::memory_order_relaxed);
  }
}

zarn_thread_monitor::monitored_thread* _zarn_thread_monitor_impl::registerThread(const zarn_string& name,
                                                                                 std::uint64_t timeout,
                                                                                 monitored_thread* record) {
  _runCallbacks(name);
  const bool monitored = timeout != zarn_thread_monitor::kUnmonitored;
  if (monitored) {
    bex::zarn_logger::log(bex::errors::E240005(name, timeout));
  }
  {
    // Under the mutex, since a record registered before may be under the monitor's eyes right now.
    const std::lock_guard guard(_registryMutex);
    record->init(name, timeout);
    if (monitored) {
      if (_registry.emplace(record->_tag, record).second) {
        _registeredCount.fetch_add(1, std::memory_order_acq_rel);
        record->_registered.store(true, std::memory_order_release);
      }
      _nameIndex.insert(record->_threadId, record);
    }
  }
  linkCurrent(record);
  return record;
}

void _zarn_thread_monitor_impl::deregisterThread(monitored_thread* record) {
  bool erased = false;
  {
    const std::lock_guard guard(_registryMutex);
    erased = _registry.erase(record->_tag) != 0;
    if (erased) {
      bex::allocator_stats::deregisterThread(record->_name);
      // Another record of the same thread may own the entry; it keeps it.
      monitored_thread* indexed = nullptr;
      if (_nameIndex.find(record->_threadId, indexed) && indexed == record) {
        _nameIndex.erase(record->_threadId);
      }
    }
    // A record unknown to this monitor (registered with one since terminated) is not registered either.
    record->_registered.store(false, std::memory_order_release);
  }
  if (erased) {
    bex::zarn_logger::log(bex::errors::E240006(record->_name));
    _deregisteredCount.fetch_add(1, std::memory_order_acq_rel);
  }
  unlinkCurrent(record);
}

void _zarn_thread_monitor_impl::linkCurrent(monitored_thread* record) noexcept {
  unlinkCurrent(record);
  monitored_thread*& current = zarn_thread_monitor::g_pMonitor;
  record->_pPreviousCurrent = current;
  record->_pCurrentSlot = &current;
  current = record;
}

void _zarn_thread_monitor_impl::unlinkCurrent(monitored_thread* record) noexcept {
  monitored_thread*& current = zarn_thread_monitor::g_pMonitor;
  if (record->_pCurrentSlot != &current) {
    return;  // not linked, or linked by another thread, whose chain only that thread may change
  }
  if (current == record) {
    current = record->_pPreviousCurrent;
  } else {
    for (monitored_thread* later = current; later != nullptr; later = later->_pPreviousCurrent) {
      if (later->_pPreviousCurrent == record) {
        later->_pPreviousCurrent = record->_pPreviousCurrent;
        break;
      }
    }
  }
  record->_pPreviousCurrent = nullptr;
  record->_pCurrentSlot = nullptr;
}

void _zarn_thread_monitor_impl::addRegisterThreadFunction(
    const zarn_thread_monitor::register_thread_function& function) {
  const std::lock_guard guard(_callbackMutex);
  _registerThreadFunctions.push_back(function);
}

void _zarn_thread_monitor_impl::_runCallbacks(const zarn_string& name) {
  const std::lock_guard guard(_callbackMutex);
  for (const auto& function : _registerThreadFunctions) {
    function(name);
  }
}

void _zarn_thread_monitor_impl::setMinidumpWriteFunction(const zarn_thread_monitor::minidump_write_function& function) {
  // The monitor copies the function under the registry mutex before it calls it.
  const std::lock_guard guard(_registryMutex);
  _minidumpWrite = function;
}

int _zarn_thread_monitor_impl::setCustomName(const zarn_string& name) {
  if (!_customNamesEnabled.load(std::memory_order_acquire)) {
    return 0;
  }
  return ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

zarn_string _zarn_thread_monitor_impl::threadName(pid_t threadId) {
  const std::lock_guard guard(_registryMutex);
  monitored_thread* record = nullptr;
  if (!_nameIndex.find(threadId, record)) {
    return zarn_string();
  }
  return record->_name;
}

std::uint64_t _zarn_thread_monitor_impl::minidumpRequestCount() {
  const std::lock_guard guard(_registryMutex);
  return _minidumpRequestCount;
}

void _zarn_thread_monitor_impl::runCheckCycle() {
  try {
    zarn_thread_monitor::minidump_write_function write;
    {
      const std::lock_guard guard(_registryMutex);
      const std::int64_t checkTime = now();
      candidate_map candidates;
      _checkPass(checkTime, candidates);
      if (_minidumpPass(checkTime, candidates)) {
        write = _minidumpWrite;
      }
    }
    if (write) {
      write();
    }
  } catch (...) {
    // The cycle ends; the monitor goes on with the next one.
    bex::logUnexpectedException();
  }
}

void _zarn_thread_monitor_impl::_checkPass(std::int64_t checkTime, candidate_map& candidates) {
  const bool minidumpsEnabled = _minidumpsEnabled.load(std::memory_order_acquire);
  for (const auto& [tag, record] : _registry) {
    std::uint64_t counter = 0;
    if (!record->isStuck(checkTime, counter)) {
      continue;
    }
    bex::zarn_logger::log(bex::errors::E300000(record->_name, record->_threadId, record->_threadLogId));
    if (minidumpsEnabled && record->shouldWriteMinidump(checkTime, counter)) {
      candidates.emplace(
          tag, minidump_candidate{record->_name, tag, counter, record->_threadId, record->_threadLogId, record});
    }
  }
}

bool _zarn_thread_monitor_impl::_minidumpPass(std::int64_t checkTime, const candidate_map& candidates) {
  if (candidates.empty() || !_minidumpsEnabled.load(std::memory_order_acquire) || !_isRunning() ||
      checkTime - _lastMinidumpRequestTime <= kMinidumpRequestSpacing) {
    return false;
  }
  if (!_minidumpWrite) {
    ++_minidumpRequestCount;
    _lastMinidumpRequestTime = now();
    return false;
  }
  std::uint64_t written = 0;
  for (const auto& [tag, candidate] : candidates) {
    if (_registry.find(tag) == _registry.end()) {
      continue;
    }
    monitored_thread* record = candidate.record;
    const std::uint64_t counter = record->_activityCounter.load(std::memory_order_relaxed);
    if (counter == record->_idleMark.load(std::memory_order_relaxed) || counter != candidate.counter) {
      continue;
    }
    record->writeMinidump(candidate.counter, checkTime);
    bex::zarn_logger::log(bex::errors::E240009(candidate.name, candidate.threadId));
    ++written;
  }
  if (written == 0) {
    return false;
  }
  ++_minidumpRequestCount;
  _lastMinidumpRequestTime = now();
  return true;
}

bool _zarn_thread_monitor_impl::runCheckCycleOnMonitorThread() {
  if (!_isRunning()) {
    return false;
  }
  const std::uint64_t ticket = _cyclesRequested.fetch_add(1, std::memory_order_acq_rel) + 1;
  ::sem_post(&_wakeUp);
  while (_cyclesServed.load(std::memory_order_acquire) < ticket) {
    if (!_isRunning()) {
      return false;
    }
    bex::nanosleep(kHandshakePollNanoseconds);
  }
  return true;
}

void _zarn_thread_monitor_impl::_waitForWakeUp() noexcept {
  timespec deadline{};
  __wrap_clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 1;
  while (::sem_timedwait(&_wakeUp, &deadline) != 0 && errno == EINTR) {
  }
}

void _zarn_thread_monitor_impl::_monitorThreadEntryPoint() {
  start_barrier_release startRelease(_startBarrier);
  bex::zarn_logger::log(bex::errors::E240004(bex::system::threadId()));
  monitored_thread self(zarn_string("thread monitor"));
  registerThread(zarn_string("thread monitor"), kMonitorThreadTimeout, &self);
  setCustomName(zarn_string("ZARN:THRD_MNTR"));
  startRelease.release();
  for (;;) {
    self.idle();
    _waitForWakeUp();
    if (!_isRunning()) {
      break;
    }
    self.ping();
    const std::uint64_t requested = _cyclesRequested.load(std::memory_order_acquire);
    runCheckCycle();
    _cyclesServed.store(requested, std::memory_order_release);
  }
  deregisterThread(&self);
}

}  // namespace zarn::_zarn_thread_monitor_detail
