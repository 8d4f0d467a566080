#include "zarn/engine/zarn_numa.h"

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/core/zarn_init_once.h"
#include "zarn/engine/zarn_numa_impl.h"

namespace zarn {

namespace {

using _zarn_numa_detail::_zarn_numa_impl;

constinit zarn_init_once<_zarn_numa_impl> g_plan;

// The plan; the functions that read it are valid only while it is ready.
_zarn_numa_impl& plan() { return *g_plan.get(); }

}  // namespace

void zarn_numa::init() {
  static const _zarn_numa_detail::numa_host live;
  init(live, _zarn_numa_detail::configuredNumaSettings());
}

void zarn_numa::init(const _zarn_numa_detail::numa_host& host, _zarn_numa_detail::numa_settings settings) {
  g_plan.create(host, std::move(settings));
}

void zarn_numa::start() {
  const _zarn_numa_impl* ready = g_plan.get();
  if (ready == nullptr) return;
  const zarn_string node =
      ready->isOptimized() ? zarn_string(std::to_string(ready->highPriorityNode()).c_str()) : zarn_string("disabled");
  bex::zarn_logger::log(bex::errors::E2D0010(node));
}

void zarn_numa::terminate() { g_plan.destroy(); }

void zarn_numa::registerThread(const zarn_string& name) {
  if (_zarn_numa_impl* ready = g_plan.get()) ready->registerThread(name);
}

bool zarn_numa::isOptimized() { return plan().isOptimized(); }
std::uint64_t zarn_numa::highPriorityCoreCount() { return plan().highPriorityCoreCount(); }
std::uint64_t zarn_numa::lowPriorityCoreCount() { return plan().lowPriorityCoreCount(); }
std::uint64_t zarn_numa::onlineProcessorCount() { return plan().onlineProcessorCount(); }

std::uint64_t zarn_numa::transportThreadCount() { return plan().transportThreadCount(); }
std::uint64_t zarn_numa::maxTransportThreadCount() { return plan().transportThreadCount(); }
std::uint64_t zarn_numa::diffProcessingThreadCount() { return plan().transportThreadCount(); }
std::uint64_t zarn_numa::astEngineThreadCount() { return plan().astEngineThreadCount(); }
std::uint64_t zarn_numa::detachedSubProcessingThreadCount() { return plan().detachedSubProcessingThreadCount(); }
std::uint64_t zarn_numa::maxPublishEngineThreadCount() { return plan().publishEngineThreadCount(); }
std::uint64_t zarn_numa::defaultPublishEngineThreadCount() { return plan().publishEngineThreadCount(); }
std::uint64_t zarn_numa::lowLatencySendQueueThreadCount() { return plan().lowLatencySendQueueThreadCount(); }
std::uint64_t zarn_numa::embeddedClientSendQueueThreadCount() { return plan().embeddedClientSendQueueThreadCount(); }
std::uint64_t zarn_numa::slowClientSendQueueThreadCount() { return plan().slowClientSendQueueThreadCount(); }
std::uint64_t zarn_numa::maxParallelThreadCount() { return plan().maxParallelThreadCount(); }
std::uint64_t zarn_numa::parallelThreadCount() { return plan().parallelThreadCount(); }
std::uint64_t zarn_numa::divideAndConquerThreadCount() { return plan().divideAndConquerThreadCount(); }
std::uint64_t zarn_numa::parallelInitThreadCount() { return plan().parallelInitThreadCount(); }
std::uint64_t zarn_numa::parallelSowQueryThreadCount() { return plan().parallelSowQueryThreadCount(); }
std::uint64_t zarn_numa::parallelSowExpirationThreadCount() { return plan().parallelSowExpirationThreadCount(); }
std::uint64_t zarn_numa::maxSowExpirationThreadCount() { return plan().maxSowExpirationThreadCount(); }
std::uint64_t zarn_numa::parallelSowIOThreadCount() { return plan().parallelSowIOThreadCount(); }
std::uint64_t zarn_numa::txLogInflateThreadCount() { return plan().txLogInflateThreadCount(); }
std::uint64_t zarn_numa::txLogIndexCreateThreadCount() { return plan().txLogIndexCreateThreadCount(); }
std::uint64_t zarn_numa::maxBookmarkSubProcessingThreadCount() { return plan().maxBookmarkSubProcessingThreadCount(); }
std::uint64_t zarn_numa::maxBookmarkCatchUpSubProcessingThreadCount() {
  return plan().maxBookmarkCatchUpSubProcessingThreadCount();
}
std::uint64_t zarn_numa::txLogCursorProcessingThreadCount() { return plan().txLogCursorProcessingThreadCount(); }
std::uint64_t zarn_numa::aggregationThreadCount() { return plan().aggregationThreadCount(); }
std::uint64_t zarn_numa::viewThreadCount() { return plan().viewThreadCount(); }

void zarn_numa::movePagesToHighPriorityNode(void* address, unsigned long length) {
  plan().movePagesToHighPriorityNode(address, length);
}
void zarn_numa::moveMapToHighPriorityNode(void* address) { plan().moveMapToHighPriorityNode(address); }
void zarn_numa::moveMapToLowPriorityNode(void* address, int processor) {
  plan().moveMapToLowPriorityNode(address, processor);
}
int zarn_numa::whichNode(void* address) { return plan().whichNode(address); }
bool zarn_numa::thisIsHighPriority(void* address) { return plan().thisIsHighPriority(address); }
bool zarn_numa::thisIsLowPriority(void* address) { return plan().thisIsLowPriority(address); }

}  // namespace zarn
