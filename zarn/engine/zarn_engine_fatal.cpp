// The fatal entry points through which components end the running server.
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine_module_manager.h"
#include "zarn/engine/zarn_global.h"

namespace zarn {

namespace {

constexpr unsigned long failure_flush_milliseconds = 1000;
constexpr double stuck_dump_interval_seconds = 10;

}  // namespace

void zarn_engine_module_manager::fatalError(const zarn_string& text) {
  // Every caller's condition is logged; only the first one shuts down.
  if (bex::zarn_logger::willLog(bex::errors::E010014)) bex::zarn_logger::logWithBacktrace(bex::errors::E010014(text));
  startupFailure();
}

void zarn_engine_module_manager::fatalAbort(const zarn_string& text) {
  if (!claimFatal()) return;
  bex::zarn_logger::log(bex::errors::E000018());
  bex::zarn_logger::flush(failure_flush_milliseconds);
  _environment->recordExitCode(1);
  bex::zarn_logger::abort(bex::errors::E000041(text));
}

void zarn_engine_module_manager::fatalExit() { startupFailure(); }

void zarn_engine_module_manager::asyncFatalShutdown() {
  bex::zarn_logger::log(bex::errors::E010023());
  bex::zarn_logger::flush(failure_flush_milliseconds);
  _environment->requestSignalShutdown();
}

void zarn_engine_module_manager::unhealthyStateFatalShutdown(const zarn_string& text, std::uint64_t seconds) {
  if (seconds >= _stuckTimeoutSeconds) {
    if (!claimOnce(_unhealthyOnce)) return;
    zarn_global::instance::unhealthyFatalShutdown();
    _environment->writeDumpForStuckThread();
    bex::zarn_logger::abort(bex::errors::E000037(text, seconds));
  }
  if (seconds < _stuckDumpSeconds) return;
  {
    std::lock_guard lock(_dumpMutex);
    const double now = _environment->monotonicSeconds();
    if (now - _lastStuckDump < stuck_dump_interval_seconds) return;
    _lastStuckDump = now;
  }
  _environment->writeDumpForStuckThread();
}

}  // namespace zarn
