// How the engine ends the process: the start-up failure path, the orderly exit and the immediate exit.
#include <cstdlib>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine_module_manager.h"

namespace zarn {

namespace {

constexpr unsigned long failure_flush_milliseconds = 1000;
constexpr unsigned long exit_flush_milliseconds = 10000;

}  // namespace

void zarn_engine_module_manager::startupFailure() {
  if (!claimFatal()) return;
  bex::zarn_logger::log(bex::errors::E000018());
  bex::zarn_logger::flush(failure_flush_milliseconds);
  _environment->recordExitCode(1);
  // A starting thread that holds the lock lets the shutdown have it; any other caller's shutdown waits
  // until the starter parks.
  releaseLifecycleLock();
  shutdown_and_exit_forced(1);
}

void zarn_engine_module_manager::shutdown_and_exit(int code) {
  shutdown(false);
  // Nothing was ever started, so no release will come to wait for.
  if (_shutdownOnce.load(std::memory_order_acquire) == 0) endProcess(code);
  finishExit(code);
}

void zarn_engine_module_manager::shutdown_and_exit_forced(int code) {
  shutdown(true);
  finishExit(code);
}

void zarn_engine_module_manager::finishExit(int code) {
  // When another thread owns the shutdown, its release ends here too.
  while (!isTerminated()) _environment->sleepSeconds(1);
  endProcess(code);
}

void zarn_engine_module_manager::endProcess(int status) {
  _environment->exitProcess(status);
  std::abort();
}

void zarn_engine_module_manager::immediateExit(int code) {
  bex::zarn_logger::flush(exit_flush_milliseconds);
  if (code != 0) _environment->recordExitCode(code);
  endProcess(255);
}

}  // namespace zarn
