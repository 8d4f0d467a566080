#include "zarn/engine/zarn_engine_module_manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/atomic/spin_pause.h"
#include "zarn/engine/zarn_global.h"

namespace zarn {

namespace {

const char* stepWord(int kind) {
  static const char* const words[] = {"init", "start", "stop", "shutdown", "terminate", "execute"};
  return words[kind];
}

// A figure once complete stays complete: the steps after the end of start or shutdown do not lower it.
void storeProgress(std::atomic<std::uint32_t>& progress, std::uint64_t done, std::uint64_t total) {
  if (done == 0 || total == 0 || progress.load(std::memory_order_relaxed) == 100) return;
  progress.store(static_cast<std::uint32_t>(std::max<std::uint64_t>(done * 100 / total, 1)), std::memory_order_relaxed);
}

}  // namespace

zarn_engine_module_manager::zarn_engine_module_manager(std::unique_ptr<zarn_engine_environment> environment,
                                                       const table_binder& bindTable)
    : _environment(std::move(environment)), _lockOwner(std::this_thread::get_id()) {
  _lastStuckDump = _environment->monotonicSeconds();
  _lastProgress.store(_lastStuckDump);
  zarn_global::instance::g_startupProgress.store(0);
  zarn_global::instance::g_shutdownProgress.store(0);
  bindTable(*this);
}

void zarn_engine_module_manager::registerModule(const zarn_string& name, entry_point init, entry_point start,
                                                entry_point stop, entry_point shutdown, entry_point terminate) {
  auto [entry, inserted] = _modules.try_emplace(name);
  if (!inserted) return;
  zarn_engine_module& module = entry->second;
  module.name = name;
  module.init = std::move(init);
  module.start = std::move(start);
  module.stop = std::move(stop);
  module.shutdown = std::move(shutdown);
  module.terminate = std::move(terminate);
}

const zarn_engine_module* zarn_engine_module_manager::find(const zarn_string& name) const {
  auto found = _modules.find(name);
  return found == _modules.end() ? nullptr : &found->second;
}

zarn_engine_module* zarn_engine_module_manager::lookup(const zarn_string& name, step_kind kind) {
  auto found = _modules.find(name);
  if (found != _modules.end()) return &found->second;
  if (claimFatal()) {
    bex::zarn_logger::log(bex::errors::EFF0012(name, zarn_string(stepWord(static_cast<int>(kind)))));
    immediateExit(1);
  }
  return nullptr;
}

void zarn_engine_module_manager::runStarterStep(const zarn_string& name, step_kind kind) {
  zarn_engine_module* module = lookup(name, kind);
  if (module == nullptr) return;
  // A component stopped by a shutdown must not be brought up again behind it.
  parkIfStopped();
  const bool isInit = kind == step_kind::init;
  const entry_point& function = isInit ? module->init : module->start;
  if (function) {
    if (isInit) {
      bex::zarn_logger::log(bex::errors::EFF0006(name));
    } else {
      bex::zarn_logger::log(bex::errors::EFF0005(name));
      bex::zarn_logger::flush();
    }
    module->flags |= isInit ? zarn_engine_module::init_ran : zarn_engine_module::start_ran;
    function();
  }
  parkIfStopped();
  updateStatus();
}

void zarn_engine_module_manager::markStep(const zarn_string& name) {
  std::lock_guard lock(_stepMutex);
  _currentStep = name;
  _stepSemaphore.release();
}

void zarn_engine_module_manager::markProgress() { _lastProgress.store(_environment->monotonicSeconds()); }

void zarn_engine_module_manager::callStopperFunction(zarn_engine_module& module, step_kind kind) {
  const entry_point* function = nullptr;
  std::uint64_t bit = 0;
  if (kind == step_kind::stop) {
    function = &module.stop;
    bit = zarn_engine_module::stop_ran;
  } else if (kind == step_kind::shutdown) {
    function = &module.shutdown;
    bit = zarn_engine_module::shutdown_ran;
  } else {
    function = &module.terminate;
    bit = zarn_engine_module::terminate_ran;
  }
  if (!*function || (module.flags & zarn_engine_module::init_ran) == 0) return;
  if (kind == step_kind::stop) {
    bex::zarn_logger::log(bex::errors::EFF0002(module.name));
  } else if (kind == step_kind::shutdown) {
    bex::zarn_logger::log(bex::errors::EFF0003(module.name));
  } else {
    bex::zarn_logger::log(bex::errors::EFF0004(module.name));
  }
  bex::zarn_logger::flush();
  module.flags |= bit;
  (*function)();
}

void zarn_engine_module_manager::runStopperStep(const zarn_string& name, step_kind kind) {
  zarn_engine_module* module = lookup(name, kind);
  if (module == nullptr) return;
  markStep(name);
  const bool tracksProgress = kind != step_kind::terminate;
  if (tracksProgress) markProgress();
  callStopperFunction(*module, kind);
  if (tracksProgress) markProgress();
  updateStatus();
}

void zarn_engine_module_manager::init(const zarn_string& name) { runStarterStep(name, step_kind::init); }
void zarn_engine_module_manager::start(const zarn_string& name) { runStarterStep(name, step_kind::start); }
void zarn_engine_module_manager::stop(const zarn_string& name) { runStopperStep(name, step_kind::stop); }
void zarn_engine_module_manager::shutdown(const zarn_string& name) { runStopperStep(name, step_kind::shutdown); }
void zarn_engine_module_manager::terminate(const zarn_string& name) { runStopperStep(name, step_kind::terminate); }

void zarn_engine_module_manager::each(step_kind kind, std::initializer_list<module_name_type> names) {
  for (module_name_type value : names) {
    const zarn_string& name = engineModuleName(value);
    switch (kind) {
      case step_kind::init:
      case step_kind::start:
        runStarterStep(name, kind);
        break;
      default:
        runStopperStep(name, kind);
        break;
    }
  }
}

void zarn_engine_module_manager::updateStatus() {
  std::uint64_t startTotal = 0, startDone = 0, shutTotal = 0, shutDone = 0;
  for (const auto& [name, module] : _modules) {
    startTotal += (module.init ? 1 : 0) + (module.start ? 1 : 0);
    shutTotal += (module.stop ? 1 : 0) + (module.shutdown ? 1 : 0) + (module.terminate ? 1 : 0);
    startDone += std::popcount(module.flags & (zarn_engine_module::init_ran | zarn_engine_module::start_ran));
    shutDone += std::popcount(module.flags & (zarn_engine_module::stop_ran | zarn_engine_module::shutdown_ran |
                                              zarn_engine_module::terminate_ran));
  }
  storeProgress(zarn_global::instance::g_startupProgress, startDone, startTotal);
  storeProgress(zarn_global::instance::g_shutdownProgress, shutDone, shutTotal);
}

void zarn_engine_module_manager::init_check() {
  for (const auto& [name, module] : _modules) {
    if (module.init && (module.flags & zarn_engine_module::init_ran) == 0) {
      bex::zarn_logger::log(bex::errors::EFF0007(name));
    }
  }
}

void zarn_engine_module_manager::start_check() {
  for (const auto& [name, module] : _modules) {
    if (module.init && module.start && (module.flags & zarn_engine_module::init_ran) != 0 &&
        (module.flags & zarn_engine_module::start_ran) == 0) {
      bex::zarn_logger::log(bex::errors::EFF0008(name));
    }
  }
}

void zarn_engine_module_manager::parkIfStopped() {
  if (isStopped()) park();
}

void zarn_engine_module_manager::park() {
  bex::zarn_logger::log(bex::errors::EFF0001());
  releaseLifecycleLock();
  _environment->parkForever();
  std::abort();
}

bool zarn_engine_module_manager::tryTakeLifecycleLock() {
  std::uint32_t expected = 0;
  if (!_lifecycleLock.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
  _lockOwner.store(std::this_thread::get_id(), std::memory_order_release);
  return true;
}

void zarn_engine_module_manager::takeLifecycleLock() {
  bex::spin_pause backoff;
  while (!tryTakeLifecycleLock()) backoff.pause();
}

void zarn_engine_module_manager::releaseLifecycleLock() {
  if (_lockOwner.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
  _lockOwner.store(std::thread::id(), std::memory_order_relaxed);
  _lifecycleLock.store(0, std::memory_order_release);
}

bool zarn_engine_module_manager::claimOnce(std::atomic<std::uint32_t>& word) {
  std::uint32_t expected = 0;
  return word.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

}  // namespace zarn
