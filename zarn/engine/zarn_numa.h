#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"
#include "zarn/engine/zarn_numa_host.h"

namespace zarn {

namespace _zarn_numa_detail {
class _zarn_numa_impl;
}

// The process's NUMA plan: how many threads each role gets, and, on a host worth tuning, which processors
// and NUMA node each registering thread uses, chosen by its descriptive name. The engine drives the
// lifecycle; the other functions are valid between `init` and `terminate`.
class zarn_numa {
 public:
  // Builds the plan once from the live host and the loaded configuration.
  static void init();
  // The same from the given host and settings; `host` must outlive the plan.
  static void init(const _zarn_numa_detail::numa_host& host, _zarn_numa_detail::numa_settings settings);
  // Logs where threads go (2D-0010) when the plan is ready.
  static void start();
  static void shutdown() {}
  static void terminate();
  static void setThreadName(const zarn_string&) {}

  // Places the calling thread by its name; the thread monitor calls it on every registration.
  static void registerThread(const zarn_string& name);

  static bool isOptimized();
  static std::uint64_t highPriorityCoreCount();
  static std::uint64_t lowPriorityCoreCount();
  static std::uint64_t onlineProcessorCount();

  static std::uint64_t transportThreadCount();
  static std::uint64_t maxTransportThreadCount();
  static std::uint64_t diffProcessingThreadCount();
  static std::uint64_t astEngineThreadCount();
  static std::uint64_t detachedSubProcessingThreadCount();
  static std::uint64_t maxPublishEngineThreadCount();
  static std::uint64_t defaultPublishEngineThreadCount();
  static std::uint64_t lowLatencySendQueueThreadCount();
  static std::uint64_t embeddedClientSendQueueThreadCount();
  static std::uint64_t slowClientSendQueueThreadCount();
  static std::uint64_t maxMessageQueueProcessingThreadCount() { return 1; }
  static std::uint64_t replicationProcessingThreadCount() { return 1; }
  static std::uint64_t maxParallelThreadCount();
  static std::uint64_t parallelThreadCount();
  static std::uint64_t divideAndConquerThreadCount();
  static std::uint64_t parallelInitThreadCount();
  static std::uint64_t parallelSowQueryThreadCount();
  static std::uint64_t parallelSowExpirationThreadCount();
  static std::uint64_t maxSowExpirationThreadCount();
  static std::uint64_t parallelSowIOThreadCount();
  static std::uint64_t txLogInflateThreadCount();
  static std::uint64_t txLogIndexCreateThreadCount();
  static std::uint64_t maxBookmarkSubProcessingThreadCount();
  static std::uint64_t maxBookmarkCatchUpSubProcessingThreadCount();
  static std::uint64_t txLogCursorProcessingThreadCount();
  static std::uint64_t aggregationThreadCount();
  static std::uint64_t viewThreadCount();

  static void movePagesToHighPriorityNode(void* address, unsigned long length);
  static void moveMapToHighPriorityNode(void* address);
  static void moveMapToLowPriorityNode(void* address, int processor);
  static int whichNode(void* address);
  static bool thisIsHighPriority(void* address);
  static bool thisIsLowPriority(void* address);
  static bool iAmHighPriority() { return true; }
  static bool iAmLowPriority() { return true; }
};

}  // namespace zarn
