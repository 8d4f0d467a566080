#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarn/engine/zarn_engine_environment.h"
#include "zarn/engine/zarn_engine_module_manager.h"

namespace engine_test {

// Thrown by the fake environment where a starting thread would park for ever, so the test gets it back.
struct parked {};

// An environment with a fake clock that sleeping and waiting advance, no component calls, a catchable park,
// and counters of the dumps and shutdown requests it was asked for.
class fake_environment : public zarn::zarn_engine_environment {
 public:
  std::atomic<std::int64_t> micros{1'700'000'000'000'000};
  std::int64_t maxStored = 0;
  std::atomic<int> parkCount{0};
  std::atomic<int> dumps{0};
  std::atomic<int> stuckDumps{0};
  std::atomic<int> signalShutdowns{0};
  // Run by the watchdog before each wait for a step that finds no step posted.
  std::function<void()> onWatchTick;
  // Run just before the process ends, to report what the test checks on standard error.
  std::function<void(int status)> beforeExit;

  bool waitForStep(std::counting_semaphore<>& steps, unsigned seconds) override {
    if (steps.try_acquire()) return true;
    if (onWatchTick) onWatchTick();
    micros += std::int64_t{seconds} * 1'000'000;
    return false;
  }
  [[noreturn]] void exitProcess(int status) override {
    if (beforeExit) beforeExit(status);
    std::fflush(nullptr);
    ::_exit(status);
  }

  std::int64_t wallSeconds() override { return micros.load() / 1'000'000; }
  std::int64_t nowMicros() override { return micros.load(); }
  double monotonicSeconds() override { return static_cast<double>(micros.load()) / 1e6; }
  void sleepSeconds(unsigned seconds) override { micros += std::int64_t{seconds} * 1'000'000; }
  [[noreturn]] void parkForever() override {
    ++parkCount;
    throw parked{};
  }

  void prepareProcess() override {}
  void configInit() override {}
  void configStart(const zarn::zarn_string&) override {}
  zarn::zarn_engine_settings readSettings() override { return {}; }
  void signalHandlerStart() override {}
  void startLogger(const zarn::zarn_string&) override {}
  void startStuckThreadMonitoring() override {}
  void validateClientAcks() override {}
  void initSocketTransports() override {}
  bool validateSowKeys() override { return true; }
  void initComplete() override {}
  void recordLastCompletedTxId() override {}
  std::int64_t maxStoredTimestamp() override { return maxStored; }
  void preTimeDriftCheck() override {}
  void postTimeDriftCheck() override {}
  void distributeInitialTxId(std::uint64_t) override {}
  void recoverMessageQueues(std::uint64_t) override {}
  void createViews() override {}
  void startTransports() override {}
  void enableMinidump() override {}
  void updateTopicMetadata() override {}
  bool bootstrapInit() override { return false; }
  void replicationStartBootstrap() override {}
  void bootstrapStart() override {}
  void replicationCompleteBootstrap() override {}
  void startReplicationListening() override {}
  void openToClients() override {}
  void startupComplete() override {}
  void shutdownInitialized() override {}
  void logMemoryStatistics() override {}
  void initiateShutdown() override {}
  void transportsInitiateShutdown(const callback& afterDisconnect) override { afterDisconnect(); }
  void bootstrapShutdown() override {}
  void pipelineConsumerShutdown(const callback& drained) override { drained(); }
  void transportsCompleteShutdown() override {}
  void releaseBeforeLogger() override {}
  void releaseAfterLogger() override {}
  void recordExitCode(int) override {}
  void writeMinidump() override { ++dumps; }
  void writeDumpForStuckThread() override { ++stuckDumps; }
  void requestSignalShutdown() override { ++signalShutdowns; }
};

// A module table in which every name binds all five slots to functions that record "<step> <name>" and then
// run the hook registered for that record, if any.
class recording_table {
 public:
  std::vector<std::string> events() const;
  // Runs `hook` whenever the step named `event` ("stop zarn_numa") is called.
  void on(const std::string& event, std::function<void()> hook);
  // Registers every module name except `missing` (an index past the table leaves none out).
  void bind(zarn::zarn_engine_module_manager& manager, std::uint32_t missing = zarn::module_name_count);

 private:
  void record(const std::string& event);

  mutable std::mutex _lock;
  std::vector<std::string> _events;
  std::map<std::string, std::function<void()>> _hooks;
};

// A manager over `environment` and `table`; the environment stays reachable through the returned pointer.
struct engine_fixture {
  recording_table table;
  fake_environment* environment = nullptr;
  std::unique_ptr<zarn::zarn_engine_module_manager> manager;

  explicit engine_fixture(std::uint32_t missing = zarn::module_name_count);
};

inline std::vector<std::string> recording_table::events() const {
  std::lock_guard lock(_lock);
  return _events;
}

inline void recording_table::on(const std::string& event, std::function<void()> hook) {
  std::lock_guard lock(_lock);
  _hooks[event] = std::move(hook);
}

inline void recording_table::record(const std::string& event) {
  std::function<void()> hook;
  {
    std::lock_guard lock(_lock);
    _events.push_back(event);
    auto found = _hooks.find(event);
    if (found != _hooks.end()) hook = found->second;
  }
  if (hook) hook();
}

inline void recording_table::bind(zarn::zarn_engine_module_manager& manager, std::uint32_t missing) {
  for (std::uint32_t value = 0; value < zarn::module_name_count; ++value) {
    if (value == missing) continue;
    const zarn::zarn_string& name = zarn::engineModuleName(static_cast<zarn::module_name_type>(value));
    const std::string text(name.data(), name.length());
    auto slot = [this, text](const char* step) { return [this, event = step + (" " + text)] { record(event); }; };
    manager.registerModule(name, slot("init"), slot("start"), slot("stop"), slot("shutdown"), slot("terminate"));
  }
}

inline engine_fixture::engine_fixture(std::uint32_t missing) {
  auto owned = std::make_unique<fake_environment>();
  environment = owned.get();
  manager = std::make_unique<zarn::zarn_engine_module_manager>(
      std::move(owned), [this, missing](zarn::zarn_engine_module_manager& m) { table.bind(m, missing); });
}

}  // namespace engine_test
