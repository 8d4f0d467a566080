#pragma once

#include <pthread.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/engine/zarn_numa_carver.h"
#include "zarn/engine/zarn_numa_host.h"

namespace zarn::_zarn_numa_detail {

// Where a thread goes: `place` false leaves it where it runs.
struct thread_placement {
  bool place = false;
  zarn_numa_carver cpus;
};

// The NUMA plan: the processors the process may use, which node is high priority, the three thread
// layouts, and whether threads are placed by name. Built once from the host and the configuration and
// read without locks afterwards; only the placement of a registering thread takes the mutex.
class _zarn_numa_impl {
 public:
  _zarn_numa_impl(const numa_host& host, numa_settings settings);
  ~_zarn_numa_impl();
  _zarn_numa_impl(const _zarn_numa_impl&) = delete;
  _zarn_numa_impl& operator=(const _zarn_numa_impl&) = delete;

  bool isOptimized() const noexcept { return _optimized; }
  std::uint64_t highPriorityCoreCount() const noexcept;
  std::uint64_t lowPriorityCoreCount() const noexcept;
  std::uint64_t onlineProcessorCount() const noexcept { return _allowed.size(); }
  std::int32_t highPriorityNode() const noexcept { return _highPriorityNode; }
  const zarn_numa_carver& allowedCPUs() const noexcept { return _allowed; }
  const zarn_numa_carver& messageProcessorCPUs() const noexcept { return _messageProcessorCPUs; }
  const zarn_numa_carver& publishEngineCPUs() const noexcept { return _publishEngineCPUs; }
  const zarn_numa_carver& sendEngineCPUs() const noexcept { return _sendEngineCPUs; }

  // The thread counts of every role.
  std::uint64_t transportThreadCount() const noexcept;
  std::uint64_t astEngineThreadCount() const noexcept;
  std::uint64_t detachedSubProcessingThreadCount() const noexcept;
  std::uint64_t publishEngineThreadCount() const noexcept;
  std::uint64_t lowLatencySendQueueThreadCount() const noexcept;
  std::uint64_t embeddedClientSendQueueThreadCount() const noexcept;
  std::uint64_t slowClientSendQueueThreadCount() const noexcept;
  std::uint64_t maxParallelThreadCount() const noexcept;
  std::uint64_t parallelThreadCount() const noexcept;
  std::uint64_t divideAndConquerThreadCount() const noexcept;
  std::uint64_t parallelInitThreadCount() const noexcept;
  std::uint64_t parallelSowQueryThreadCount() const noexcept;
  std::uint64_t parallelSowExpirationThreadCount() const noexcept;
  std::uint64_t maxSowExpirationThreadCount() const noexcept;
  std::uint64_t parallelSowIOThreadCount() const noexcept;
  std::uint64_t txLogInflateThreadCount() const noexcept;
  std::uint64_t txLogIndexCreateThreadCount() const noexcept;
  std::uint64_t maxBookmarkSubProcessingThreadCount() const noexcept;
  std::uint64_t maxBookmarkCatchUpSubProcessingThreadCount() const noexcept;
  std::uint64_t txLogCursorProcessingThreadCount() const noexcept;
  std::uint64_t aggregationThreadCount() const noexcept;
  std::uint64_t viewThreadCount() const noexcept;

  // The processors the thread named `name` belongs on, by the first name rule that matches; advances the
  // rotating counter when that rule rotates; a rule whose layout is empty gives the processors off the
  // high-priority node. Call under the placement mutex.
  thread_placement placementFor(const zarn_string& name);
  // Places the calling thread by its name and, with `moveStack`, moves its stack to the node of the first
  // processor chosen; does nothing while the plan is not optimised or for the name "default".
  void assignPriority(const zarn_string& name, bool moveStack);
  // `assignPriority` with its stack move, under the placement mutex.
  void registerThread(const zarn_string& name);

  void movePagesToHighPriorityNode(void* address, unsigned long length) const;
  void moveMapToNode(void* address, int node) const;
  void moveMapToHighPriorityNode(void* address) const;
  void moveMapToLowPriorityNode(void* address, int processor) const;
  int whichNode(void* address) const;
  bool thisIsHighPriority(void* address) const;
  bool thisIsLowPriority(void* address) const;

 private:
  // The layout the environment's `variable` or else `configured` gives, announced on standard error; no
  // value when neither gives one. `fromEnvironment` tells which did.
  std::optional<zarn_numa_carver> _layout(const char* variable, const std::optional<zarn_string>& configured,
                                          bool& fromEnvironment) const;
  void _chooseHighPriorityNode(const std::optional<zarn_string>& numaText);
  void _collectAllowed();
  // Sets the send-engine and publish-engine layouts; returns the message-processor layout when one is given.
  std::optional<zarn_numa_carver> _chooseLayouts();
  bool _hasUnknownSocket() const;
  // The reason the plan stays unoptimised, or null when the host qualifies.
  const char* _reasonAgainstTuning(const std::optional<zarn_string>& numaText) const;
  void _scan();
  // The rule's own processor set, possibly empty.
  thread_placement _namedPlacement(const zarn_string& name);
  int _highPriorityPageNode() const;
  bool _inMask(const std::vector<bool>& mask, void* address) const;
  std::uint64_t _physicalCores() const noexcept { return _host.physicalCoreCount(); }

  const numa_host& _host;
  const numa_settings _settings;
  std::int32_t _highPriorityNode = 0;
  bool _optimized = false;
  zarn_numa_carver _allowed;
  std::vector<std::int32_t> _highPriorityCPUs;
  std::vector<std::int32_t> _lowPriorityNodes;
  std::vector<bool> _highPriorityNodeMask;
  std::vector<bool> _lowPriorityNodeMask;
  std::uint64_t _highPriorityCoreCount = 0;
  std::uint64_t _lowPriorityCoreCount = 0;
  int _pageSize = 4096;
  pthread_mutex_t _mutex;
  std::uint64_t _rotation = 0;
  zarn_numa_carver _messageProcessorCPUs;
  zarn_numa_carver _publishEngineCPUs;
  zarn_numa_carver _sendEngineCPUs;
};

}  // namespace zarn::_zarn_numa_detail
