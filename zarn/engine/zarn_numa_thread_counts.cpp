#include <algorithm>
#include <cstdint>
#include <optional>

#include "zarn/engine/zarn_global.h"
#include "zarn/engine/zarn_numa_impl.h"

namespace zarn::_zarn_numa_detail {

namespace {

constexpr std::uint64_t max1(std::uint64_t count) noexcept { return count == 0 ? 1 : count; }

// A configured count other than 0; 0 counts as not configured.
std::optional<std::uint64_t> nonZero(const std::optional<std::uint64_t>& configured) noexcept {
  if (configured && *configured != 0) return configured;
  return std::nullopt;
}

// A configured count capped by `limit`, else `limit` itself; never 0.
std::uint64_t cappedOrLimit(const std::optional<std::uint64_t>& configured, std::uint64_t limit) noexcept {
  const std::optional<std::uint64_t> count = nonZero(configured);
  return count ? max1(std::min(*count, limit)) : max1(limit);
}

// 1 up to eight processors, 2 up to sixteen, else `many`.
std::uint64_t bySixteen(std::uint64_t processors, std::uint64_t many) noexcept {
  return processors <= 8 ? 1 : processors <= 16 ? 2 : many;
}

std::uint64_t journalThreads(const std::optional<std::uint64_t>& configured, std::uint64_t low,
                             std::uint64_t processors) noexcept {
  const std::optional<std::uint64_t> count = nonZero(configured);
  if (count) return max1(std::min(*count, low));
  return processors <= 8 ? 1 : 4;
}

}  // namespace

std::uint64_t _zarn_numa_impl::transportThreadCount() const noexcept {
  return std::min(max1(_messageProcessorCPUs.size()), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::astEngineThreadCount() const noexcept {
  return std::min<std::uint64_t>(transportThreadCount(), 4);
}

std::uint64_t _zarn_numa_impl::detachedSubProcessingThreadCount() const noexcept {
  return nonZero(_settings.detachedSubProcessingThreadCount).value_or(max1(transportThreadCount()));
}

std::uint64_t _zarn_numa_impl::publishEngineThreadCount() const noexcept {
  return std::min<std::uint64_t>(std::min(max1(_publishEngineCPUs.size()), onlineProcessorCount()), 64);
}

std::uint64_t _zarn_numa_impl::lowLatencySendQueueThreadCount() const noexcept {
  return std::min(max1(_optimized ? _sendEngineCPUs.size() : _physicalCores() / 4), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::embeddedClientSendQueueThreadCount() const noexcept {
  const std::optional<std::uint64_t> count = nonZero(_settings.embeddedClientProcessingThreadCount);
  return count ? max1(std::min(*count, lowPriorityCoreCount())) : lowLatencySendQueueThreadCount();
}

std::uint64_t _zarn_numa_impl::slowClientSendQueueThreadCount() const noexcept {
  return std::min<std::uint64_t>(onlineProcessorCount(), 2);
}

std::uint64_t _zarn_numa_impl::maxParallelThreadCount() const noexcept { return max1(onlineProcessorCount()); }

std::uint64_t _zarn_numa_impl::parallelThreadCount() const noexcept {
  return std::min(divideAndConquerThreadCount(), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::divideAndConquerThreadCount() const noexcept {
  return cappedOrLimit(_settings.parallelFilterExecutionThreadCount, lowPriorityCoreCount());
}

std::uint64_t _zarn_numa_impl::parallelInitThreadCount() const noexcept {
  if (!_settings.sowParallelRecoveryThreadCount) return _physicalCores();
  return cappedOrLimit(_settings.sowParallelRecoveryThreadCount, _physicalCores());
}

std::uint64_t _zarn_numa_impl::parallelSowQueryThreadCount() const noexcept {
  const std::uint64_t processors = max1(onlineProcessorCount());
  return std::min(nonZero(_settings.sowParallelQueryThreadCount).value_or(processors), processors);
}

std::uint64_t _zarn_numa_impl::parallelSowExpirationThreadCount() const noexcept {
  const std::uint64_t processors = onlineProcessorCount();
  const std::uint64_t threads = processors <= 4 ? 1 : processors <= 8 ? 2 : 4;
  return std::min(nonZero(_settings.sowParallelExpirationThreadCount).value_or(threads), threads);
}

std::uint64_t _zarn_numa_impl::maxSowExpirationThreadCount() const noexcept {
  return bySixteen(onlineProcessorCount(), 4);
}

std::uint64_t _zarn_numa_impl::parallelSowIOThreadCount() const noexcept {
  return bySixteen(onlineProcessorCount(), 3);
}

std::uint64_t _zarn_numa_impl::txLogInflateThreadCount() const noexcept {
  return journalThreads(_settings.journalInflateThreadCount, lowPriorityCoreCount(), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::txLogIndexCreateThreadCount() const noexcept {
  return journalThreads(_settings.journalIndexCreateThreadCount, lowPriorityCoreCount(), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::maxBookmarkSubProcessingThreadCount() const noexcept {
  const std::uint64_t half = max1(_physicalCores() / 2);
  if (!_settings.bookmarkSubProcessingThreadCount) return std::min(half, onlineProcessorCount());
  return nonZero(_settings.bookmarkSubProcessingThreadCount).value_or(half);
}

std::uint64_t _zarn_numa_impl::maxBookmarkCatchUpSubProcessingThreadCount() const noexcept {
  const std::uint64_t bookmark = maxBookmarkSubProcessingThreadCount();
  const std::uint64_t half = bookmark <= 1 ? 1 : bookmark / 2;
  if (!_settings.bookmarkCatchUpSubProcessingThreadCount) return std::min(half, onlineProcessorCount());
  return nonZero(_settings.bookmarkCatchUpSubProcessingThreadCount).value_or(half);
}

std::uint64_t _zarn_numa_impl::txLogCursorProcessingThreadCount() const noexcept {
  return maxBookmarkSubProcessingThreadCount() + maxBookmarkCatchUpSubProcessingThreadCount() + 1;
}

std::uint64_t _zarn_numa_impl::aggregationThreadCount() const noexcept {
  return std::min(cappedOrLimit(_settings.aggregationThreadCount, lowPriorityCoreCount()), onlineProcessorCount());
}

std::uint64_t _zarn_numa_impl::viewThreadCount() const noexcept {
  if (const std::optional<std::uint64_t> count = nonZero(_settings.viewThreadCount)) return *count;
  const std::uint64_t derived =
      _settings.viewConcurrencySum + _settings.conflatedTopicCount + _settings.unionTopicCount;
  if (zarn_global::topic::g_dynamicSOWState.load(std::memory_order_relaxed) == 2) {
    return std::min(std::max(derived, lowPriorityCoreCount()), onlineProcessorCount());
  }
  return std::min(derived, onlineProcessorCount());
}

}  // namespace zarn::_zarn_numa_detail
