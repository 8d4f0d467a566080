#include "zarn/engine/zarn_signal_handler.h"

namespace zarn {

void zarn_signal_handler::start() {
  // STAND-IN: installs the crash handler that writes a minidump on a fatal signal.
}

void zarn_signal_handler::start_stuck_thread_monitoring() {
  // STAND-IN: hands the stuck-thread dump writer to the thread monitor.
}

bool zarn_signal_handler::writeDumpInternal() {
  // STAND-IN: writes a minidump of the running process; no crash handler yet, so nothing is written.
  return false;
}

void zarn_signal_handler::writeDumpForStuckThread() {
  // STAND-IN: writes a minidump for a thread found stuck.
}

int zarn_signal_handler::shutdownEngine() {
  // STAND-IN: asks the signal thread to shut the engine down and exit with the stored code.
  return 0;
}

void zarn_signal_handler::exitCode(int code) {
  // STAND-IN: stores the code with which the signal thread ends the process.
  (void)code;
}

}  // namespace zarn
