#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>

#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_datetime.h"
#include "zarn/engine/zarn_engine_environment.h"
#include "zarn/engine/zarn_engine_module.h"
#include "zarn/engine/zarn_engine_module_name.h"

namespace zarn {

// The engine's registry of components and the conductor of their lives: it calls the components' entry
// points in four fixed orders (init, start, shutdown, terminate), keeps the start-up and shutdown progress,
// holds start-up while the clock is behind the stored transactions, watches a shutdown for hung steps and
// carries out every fatal exit.
//
// The thread that creates the manager holds the lifecycle lock while it runs `init` and `start`; a shutdown
// takes the lock, so it never runs beside a module step of the starter. A starter that finds a shutdown under
// way parks for good; the process then ends from the thread that shuts down.
class zarn_engine_module_manager {
 public:
  using entry_point = zarn_engine_module::entry_point;
  // Fills the registry; the engine's own table unless a test gives another.
  using table_binder = std::function<void(zarn_engine_module_manager&)>;

  static constexpr std::uint64_t running = 0;
  static constexpr std::uint64_t stopped = 1;

  explicit zarn_engine_module_manager(std::unique_ptr<zarn_engine_environment> environment,
                                      const table_binder& bindTable);
  zarn_engine_module_manager(const zarn_engine_module_manager&) = delete;
  zarn_engine_module_manager& operator=(const zarn_engine_module_manager&) = delete;

  // Inserts a module; a name already registered keeps its first registration.
  void registerModule(const zarn_string& name, entry_point init, entry_point start, entry_point stop,
                      entry_point shutdown, entry_point terminate);

  void config(const zarn_string& path) { _configPath = path; }

  // The four fixed orders.
  void init();
  void start();
  void shutdown();
  void terminate();
  // The full shutdown on this thread, then the process end with `code` once everything is terminated.
  [[noreturn]] void shutdown_and_exit(int code);

  // The shutdown watchdog of the main thread; never returns.
  [[noreturn]] void wait();
  // Mark and unmark a long activity of the calling thread during shutdown, so that the watchdog waits for it.
  void shutdownPing();
  void shutdownIdle();

  // The fatal paths; each runs at most once per process, a later caller returns and carries on.
  void fatalError(const zarn_string& text);
  void fatalAbort(const zarn_string& text);
  void fatalExit();
  // Hands the shutdown to the signal thread and returns.
  void asyncFatalShutdown();
  // Called repeatedly by a component that has made no progress for `seconds`.
  void unhealthyStateFatalShutdown(const zarn_string& text, std::uint64_t seconds);

  // One lifecycle step of one module.
  void init(const zarn_string& name);
  void start(const zarn_string& name);
  void stop(const zarn_string& name);
  void shutdown(const zarn_string& name);
  void terminate(const zarn_string& name);

  void updateStatus();
  void init_check();
  void start_check();

  bool isRunning() const { return _state.load(std::memory_order_acquire) == running; }
  bool isStopped() const { return _state.load(std::memory_order_acquire) == stopped; }
  bool isInitComplete() const { return _initComplete.load(std::memory_order_acquire); }
  bool isTerminated() const { return _terminated.load(std::memory_order_acquire); }
  std::size_t moduleCount() const { return _modules.size(); }
  // The registered record of `name`, or null.
  const zarn_engine_module* find(const zarn_string& name) const;

  std::uint64_t pingCount() const { return _pingCount.load(std::memory_order_acquire); }
  const zarn_string& configPath() const { return _configPath; }
  const zarn_engine_settings& settings() const { return _settings; }
  std::uint64_t stuckTimeoutSeconds() const { return _stuckTimeoutSeconds; }
  std::uint64_t stuckDumpSeconds() const { return _stuckDumpSeconds; }
  // UTC time of the manager's creation: the instance's start time.
  const zarn_datetime& startTimestamp() const { return _startTimestamp; }

 private:
  enum class step_kind { init, start, stop, shutdown, terminate, execute };

  zarn_engine_module* lookup(const zarn_string& name, step_kind kind);
  void runStarterStep(const zarn_string& name, step_kind kind);
  void runStopperStep(const zarn_string& name, step_kind kind);
  // The bookkeeping of a stop, shutdown or terminate step: the current step and one semaphore post.
  void markStep(const zarn_string& name);
  void markProgress();
  // Calls the step's function when present and init ran, with its log line and flag.
  void callStopperFunction(zarn_engine_module& module, step_kind kind);
  void each(step_kind kind, std::initializer_list<module_name_type> names);

  // Parks when a shutdown has begun.
  void parkIfStopped();
  [[noreturn]] void park();
  void takeLifecycleLock();
  bool tryTakeLifecycleLock();
  // Frees the lock only when the calling thread holds it.
  void releaseLifecycleLock();

  void runInitToConfiguration();
  void runInitAfterConfiguration();
  bool clockCheck();
  void waitForClock(std::int64_t maxStored, double skew);
  void runStartAfterRecovery();
  // The shutdown order; `forced` is a fatal path's own shutdown, which runs whatever the state.
  void shutdown(bool forced);
  void runShutdownSteps();
  // Runs the bookkeeping of a step under `name` around a component call of the shutdown order.
  void executeStep(const zarn_string& name, step_kind kind, const std::function<void()>& call);
  void logUnrunSteps();

  bool claimFatal() { return claimOnce(_fatalOnce); }
  static bool claimOnce(std::atomic<std::uint32_t>& word);
  // 00-0018, exit code 1, and the orderly shutdown of the calling thread; returns only when an earlier fatal
  // path owns the exit.
  void startupFailure();
  // A fatal path's shutdown and exit: its shutdown runs unless another one already began.
  [[noreturn]] void shutdown_and_exit_forced(int code);
  [[noreturn]] void finishExit(int code);
  [[noreturn]] void immediateExit(int code);
  // The environment's process end; an environment that returns from it ends the process here.
  [[noreturn]] void endProcess(int status);
  // Watches the shutdown steps once the modules are being stopped; ends the process when one hangs.
  [[noreturn]] void watchShutdown();
  zarn_string currentStep();

  std::unique_ptr<zarn_engine_environment> _environment;
  std::atomic<std::uint64_t> _state{stopped};
  std::atomic<std::uint64_t> _phase{0};
  zarn_string _configPath;
  zarn_engine_settings _settings;
  zarn_string _currentStep;
  std::uint64_t _stuckTimeoutSeconds = 300;
  std::uint64_t _stuckDumpSeconds = 270;
  std::int64_t _initStartTime = 0;
  std::int64_t _initCompleteTime = 0;
  zarn_datetime _startTimestamp{zarn_datetime::_getUTC()};
  std::atomic<std::uint32_t> _fatalOnce{0};
  // Claimed by the one shutdown that runs; the first request wins.
  std::atomic<std::uint32_t> _shutdownOnce{0};
  std::atomic<std::uint32_t> _lifecycleLock{1};
  std::atomic<std::thread::id> _lockOwner;
  std::atomic<std::uint32_t> _unhealthyOnce{0};
  // Monotonic seconds of the last stuck-thread dump of the unhealthy-state path.
  double _lastStuckDump = 0;
  std::mutex _dumpMutex;
  std::mutex _pingMutex;
  std::set<std::atomic<std::uint64_t>*> _pingingThreads;
  std::atomic<std::uint64_t> _pingCount{0};
  std::atomic<bool> _terminated{false};
  std::atomic<bool> _initComplete{false};
  std::atomic<bool> _bootstrapStarted{false};
  std::atomic<double> _lastProgress{0};
  std::map<zarn_string, zarn_engine_module> _modules;
  std::mutex _stepMutex;
  std::counting_semaphore<> _stepSemaphore{0};
};

}  // namespace zarn
