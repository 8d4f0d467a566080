#pragma once

#include <cstdint>
#include <functional>
#include <semaphore>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// What the engine reads from the configuration once it is loaded.
struct zarn_engine_settings {
  zarn_string serverName;
  zarn_string groupName;
  zarn_string environment;
  zarn_string description;
  zarn_string config;
  zarn_string trimmedConfig;
  std::uint64_t stuckTimeoutSeconds = 300;
};

// Everything the engine does besides calling module entry points: the clocks, sleeping, ending the process,
// and the direct calls into components between the module steps of its fixed orders. The default
// implementation calls the real components; tests replace single calls to observe or steer the orders.
class zarn_engine_environment {
 public:
  using callback = std::function<void()>;

  virtual ~zarn_engine_environment() = default;

  // Wall-clock seconds since the epoch.
  virtual std::int64_t wallSeconds();
  // Wall-clock microseconds since the epoch, the clock stored transactions carry.
  virtual std::int64_t nowMicros();
  // Seconds on a clock that never goes back, with sub-second precision.
  virtual double monotonicSeconds();
  virtual void sleepSeconds(unsigned seconds);
  // Takes one post of `steps`, waiting at most `seconds`; false when the time ran out.
  virtual bool waitForStep(std::counting_semaphore<>& steps, unsigned seconds);
  // Never returns: the thread that found a shutdown under way while starting waits here for the process end.
  [[noreturn]] virtual void parkForever();
  // Ends the process with `status` without running static destructors beside live threads.
  [[noreturn]] virtual void exitProcess(int status);

  // init: the thread data keys and the logger; the toolkit's thread end function.
  virtual void prepareProcess();
  virtual void configInit();
  // Reads and validates the configuration file and applies its process-wide switches.
  virtual void configStart(const zarn_string& path);
  virtual zarn_engine_settings readSettings();
  virtual void signalHandlerStart();
  // Adds the logging targets, starts the logger and writes the banner, the configuration and the host.
  virtual void startLogger(const zarn_string& configText);
  virtual void startStuckThreadMonitoring();
  virtual void validateClientAcks();
  virtual void initSocketTransports();
  virtual bool validateSowKeys();
  virtual void initComplete();

  // start.
  virtual void recordLastCompletedTxId();
  // The newest timestamp in the transaction log or the SOW stores, in microseconds since the epoch.
  virtual std::int64_t maxStoredTimestamp();
  virtual void preTimeDriftCheck();
  virtual void postTimeDriftCheck();
  virtual void distributeInitialTxId(std::uint64_t initialTxId);
  virtual void recoverMessageQueues(std::uint64_t initialTxId);
  virtual void createViews();
  virtual void startTransports();
  virtual void enableMinidump();
  virtual void updateTopicMetadata();
  virtual bool bootstrapInit();
  virtual void replicationStartBootstrap();
  virtual void bootstrapStart();
  virtual void replicationCompleteBootstrap();
  virtual void startReplicationListening();
  virtual void openToClients();
  virtual void startupComplete();

  // shutdown.
  virtual void shutdownInitialized();
  // Logs the system allocator's statistics and the memory caches'.
  virtual void logMemoryStatistics();
  virtual void initiateShutdown();
  // Disconnects all clients, runs `afterDisconnect` on this thread, then stops accepting work.
  virtual void transportsInitiateShutdown(const callback& afterDisconnect);
  virtual void bootstrapShutdown();
  // Waits until every pipeline consumer has caught up, then runs `drained` on this thread.
  virtual void pipelineConsumerShutdown(const callback& drained);
  virtual void transportsCompleteShutdown();

  // terminate: what is released before and after the logger's own shutdown step.
  virtual void releaseBeforeLogger();
  virtual void releaseAfterLogger();

  // The fatal paths.
  virtual void recordExitCode(int code);
  virtual void writeMinidump();
  virtual void writeDumpForStuckThread();
  virtual void requestSignalShutdown();
};

}  // namespace zarn
