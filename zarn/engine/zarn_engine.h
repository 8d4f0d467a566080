#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"
#include "zarn/engine/zarn_engine_module_manager.h"
#include "zarn/engine/zarn_engine_module_name.h"

namespace zarn {

// The server process's engine: `main` runs `init`, `start` and then `wait`; the signal thread ends the
// process through `shutdownAndExit`. The accessors answer once `init` has created the module manager.
class zarn_engine {
 public:
  using module_name_type = zarn::module_name_type;
  using zarn_engine_module_manager = zarn::zarn_engine_module_manager;

  zarn_engine() = delete;

  // Creates the module manager with the engine's module table and runs the init order; a second call does
  // nothing.
  static void init(const zarn_string& configPath);
  static void start();
  // The whole shutdown on the calling thread; returns at once when a shutdown has already begun.
  static void shutdown();
  [[noreturn]] static void shutdownAndExit(int code);
  // The main thread after `start`: the shutdown watchdog.
  [[noreturn]] static void wait();
  static void shutdownPing();
  static void shutdownIdle();

  // The fatal paths. Before the module manager exists they end the process with status 1.
  static void fatalError(const zarn_string& text);
  static void fatalAbort(const zarn_string& text);
  static void fatalExit();
  static void asyncFatalShutdown();
  static void unhealthyStateFatalShutdown(const zarn_string& text, std::uint64_t seconds);

  static bool isRunning();
  static bool isStopped();
  static bool isInitComplete();

  static const zarn_string& serverName();
  static const zarn_string& groupName();
  static const zarn_string& environment();
  static const zarn_string& description();
  static const zarn_string& configPath();
  static const zarn_string& config();
  static const zarn_string& trimmedConfig();
  // UTC time when the module manager was created: the instance's start time.
  static const zarn_datetime& startTimestamp();

  static const zarn_string& moduleName(module_name_type value) noexcept { return engineModuleName(value); }
  static void null_function() {}
};

}  // namespace zarn
