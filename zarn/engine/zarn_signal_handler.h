#pragma once

#include <cstdint>

namespace zarn {

// The owner of the process's signals, the signal thread that carries out shutdown requests, and minidumps.
class zarn_signal_handler {
 public:
  zarn_signal_handler() = delete;

  static void start();
  static void start_stuck_thread_monitoring();
  static bool writeDumpInternal();
  static void writeDumpForStuckThread();
  static int shutdownEngine();
  static void exitCode(int code);
};

}  // namespace zarn
