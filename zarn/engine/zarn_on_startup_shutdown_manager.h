#pragma once

#include "sdk/include/zarn_api.h"

namespace zarn {

// The callbacks plug-in modules hand to the server: run once when the server has started, once when it
// begins to shut down, and after every minidump. The engine's start and shutdown orders run the first two
// lists; the signal handler runs the third for each dump it writes.
//
// The lists have no lock: additions and the start and stop runs happen on the engine's thread, and minidump
// functions are added only while the server sets up its actions.
class zarn_on_startup_shutdown_manager {
 public:
  zarn_on_startup_shutdown_manager() = delete;

  // Append one entry; the same function may be added more than once and then runs once per entry.
  static void addStartupFunction(zarn_startup_callback function, void* userData);
  static void addShutdownFunction(zarn_shutdown_callback function, void* userData);
  static void addMinidumpFunction(zarn_minidump_callback function, void* userData);

  static void init() {}
  // Runs and empties the start-up list; a function that does not return ZARN_SUCCESS is fatal to the server.
  static void start();
  // Runs and empties the shutdown list; results are ignored.
  static void stop();
  // Runs every minidump function with the dump's path; the list is kept for later dumps.
  static void minidump(const char* path);
};

}  // namespace zarn
