// The shutdown watchdog of the main thread and the pings with which long shutdown activities keep it quiet.
#include <cmath>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine_module_manager.h"

namespace zarn {

namespace {

constexpr unsigned phase_check_seconds = 15;
constexpr unsigned step_wait_seconds = 5;
constexpr double first_dump_seconds = 20;
constexpr double dump_interval_seconds = 5;
constexpr double hung_step_seconds = 30;

// The calling thread's pings since its last idle; its first ping only arms it.
thread_local std::atomic<std::uint64_t> t_pingCounter{0};

}  // namespace

zarn_string zarn_engine_module_manager::currentStep() {
  std::lock_guard lock(_stepMutex);
  return _currentStep;
}

void zarn_engine_module_manager::wait() {
  _stepSemaphore.acquire();
  watchShutdown();
}

void zarn_engine_module_manager::watchShutdown() {
  double watchStart = _environment->monotonicSeconds();
  double dumpAfter = first_dump_seconds;
  for (;;) {
    if (_phase.load(std::memory_order_acquire) != 2) {
      _environment->sleepSeconds(phase_check_seconds);
      continue;
    }
    const zarn_string before = currentStep();
    if (_environment->waitForStep(_stepSemaphore, step_wait_seconds)) continue;
    const double now = _environment->monotonicSeconds();
    const double elapsed = std::floor(now - watchStart);
    const double idle = std::floor(now - _lastProgress.load());
    const bool pinging = _pingCount.load(std::memory_order_acquire) != 0;
    if (idle >= dumpAfter && !pinging) {
      _environment->writeMinidump();
      dumpAfter += dump_interval_seconds;
    }
    if (elapsed < hung_step_seconds) continue;
    if (pinging) {
      watchStart = now;
      continue;
    }
    const zarn_string after = currentStep();
    if (after != before) continue;
    bex::zarn_logger::log(bex::errors::E000031(after));
    _environment->writeMinidump();
    immediateExit(0);
  }
}

void zarn_engine_module_manager::shutdownPing() {
  std::lock_guard lock(_pingMutex);
  if (t_pingCounter.fetch_add(1, std::memory_order_acq_rel) == 0) return;
  _pingingThreads.insert(&t_pingCounter);
  _pingCount.fetch_add(1, std::memory_order_acq_rel);
}

void zarn_engine_module_manager::shutdownIdle() {
  std::lock_guard lock(_pingMutex);
  t_pingCounter.store(0, std::memory_order_release);
  _pingingThreads.erase(&t_pingCounter);
  if (!_pingingThreads.empty()) return;
  _pingCount.store(0, std::memory_order_release);
  _stepSemaphore.release();
}

}  // namespace zarn
