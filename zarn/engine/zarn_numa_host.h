#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_numa_detail {

// What the NUMA plan asks of the machine: processor facts, libnuma's answers, the environment, and the few
// calls that change where memory lives. This base class asks the live host; tests derive from it and
// override what they fake. Processor-to-node lookups go through `nodeOfCpu` (zarn_numa_carver.h).
class numa_host {
 public:
  virtual ~numa_host() = default;

  virtual std::uint64_t virtualProcessorCount() const;
  virtual std::uint64_t physicalCoreCount() const;
  virtual std::uint64_t socketCount() const;
  // The socket of a processor; -1 when the host does not list it.
  virtual std::int64_t socketOfProcessor(std::int32_t cpu) const;
  // Whether libnuma lets the process use the processor.
  virtual bool isUsable(std::int32_t cpu) const;
  virtual bool isNumaAvailable() const;
  virtual int maxNode() const;
  virtual int pageSize() const;
  virtual std::optional<zarn_string> environment(const char* name) const;
  // Writes a line for the operator to the standard error stream.
  virtual void announce(const zarn_string& text) const;

  // Makes `node` the preferred node of the calling thread's memory policy.
  virtual void preferNode(int node) const;
  // Moves the process's pages from the nodes `from` holds to the nodes `to` holds (indexed by node).
  virtual void migratePages(const std::vector<bool>& from, const std::vector<bool>& to) const;
  // Asks every page to move to `node`; the outcome is not reported.
  virtual void movePages(std::vector<void*>& pages, int node) const;
  // The node of the page at `page`; negative when the kernel cannot say.
  virtual int nodeOfPage(void* page) const;
  // Asks the thread monitor to hand every registering thread's name to the plan.
  virtual void addRegisterThreadFunction() const;
};

// The configuration the plan reads; an unset optional is an element the configuration does not give.
struct numa_settings {
  bool enabled = true;
  std::optional<zarn_string> messageProcessorThreadLayout;
  std::optional<zarn_string> sendEngineThreadLayout;
  std::optional<zarn_string> publishEngineThreadLayout;
  std::optional<std::uint64_t> detachedSubProcessingThreadCount;
  std::optional<std::uint64_t> embeddedClientProcessingThreadCount;
  std::optional<std::uint64_t> aggregationThreadCount;
  std::optional<std::uint64_t> viewThreadCount;
  std::optional<std::uint64_t> bookmarkSubProcessingThreadCount;
  std::optional<std::uint64_t> bookmarkCatchUpSubProcessingThreadCount;
  std::optional<std::uint64_t> sowParallelRecoveryThreadCount;
  std::optional<std::uint64_t> sowParallelQueryThreadCount;
  std::optional<std::uint64_t> sowParallelExpirationThreadCount;
  std::optional<std::uint64_t> parallelFilterExecutionThreadCount;
  std::optional<std::uint64_t> journalInflateThreadCount;
  std::optional<std::uint64_t> journalIndexCreateThreadCount;
  // Sum of every view's Concurrency, and the numbers of conflated and union topics.
  std::uint64_t viewConcurrencySum = 0;
  std::uint64_t conflatedTopicCount = 0;
  std::uint64_t unionTopicCount = 0;
};

// The settings of the loaded configuration; the defaults when none is loaded.
numa_settings configuredNumaSettings();

}  // namespace zarn::_zarn_numa_detail
