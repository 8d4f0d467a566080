#include <cstdint>
#include <optional>
#include <utility>

#include "toolkit/util/convert.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/zarn_config.h"
#include "zarn/engine/zarn_numa_host.h"

namespace zarn::_zarn_numa_detail {

namespace {

std::optional<zarn_string> configText(const zarn_string& path) {
  zarn_string text;
  if (!zarn_config::getConfigValue(path, text)) return std::nullopt;
  return text;
}

// A present element whose text is not a number counts as not configured.
std::optional<std::uint64_t> configCount(const zarn_string& path) {
  const std::optional<zarn_string> text = configText(path);
  if (!text) return std::nullopt;
  unsigned long value = 0;
  if (bex::convert::toInt<0>(text->c_str(), text->size(), value) == bex::convert::to_int_failed) return std::nullopt;
  return value;
}

zarn_string indexed(const char* element, std::uint64_t index) {
  return zarn_string("/ZARNConfig/SOW/") + element + "[" + zarn_string(std::to_string(index).c_str()) + "]";
}

// The number of `element` children of the SOW section.
std::uint64_t countOf(const char* element) {
  std::uint64_t count = 0;
  while (configText(indexed(element, count + 1))) ++count;
  return count;
}

// The sum of the Concurrency of every `element` child of the SOW section; a view without one counts 1.
std::uint64_t concurrencyOf(const char* element) {
  std::uint64_t sum = 0;
  for (std::uint64_t index = 1; configText(indexed(element, index)); ++index) {
    sum += configCount(indexed(element, index) + "/Concurrency").value_or(1);
  }
  return sum;
}

}  // namespace

numa_settings configuredNumaSettings() {
  using layout_member = std::optional<zarn_string> numa_settings::*;
  using count_member = std::optional<std::uint64_t> numa_settings::*;
  static constexpr std::pair<layout_member, const char*> layouts[] = {
      {&numa_settings::messageProcessorThreadLayout, "NUMA/MessageProcessorThreadLayout"},
      {&numa_settings::sendEngineThreadLayout, "NUMA/SendEngineThreadLayout"},
      {&numa_settings::publishEngineThreadLayout, "NUMA/PublishEngineThreadLayout"},
  };
  static constexpr std::pair<count_member, const char*> counts[] = {
      {&numa_settings::detachedSubProcessingThreadCount, "NUMA/DetachedSubProcessingThreadCount"},
      {&numa_settings::embeddedClientProcessingThreadCount, "NUMA/EmbeddedClientProcessingThreadCount"},
      {&numa_settings::aggregationThreadCount, "NUMA/AggregationThreadCount"},
      {&numa_settings::viewThreadCount, "NUMA/ViewThreadCount"},
      {&numa_settings::bookmarkSubProcessingThreadCount, "NUMA/BookmarkSubProcessingThreadCount"},
      {&numa_settings::bookmarkCatchUpSubProcessingThreadCount, "NUMA/BookmarkCatchUpSubProcessingThreadCount"},
      {&numa_settings::sowParallelRecoveryThreadCount, "NUMA/SOWParallelRecoveryThreadCount"},
      {&numa_settings::sowParallelQueryThreadCount, "NUMA/SOWParallelQueryThreadCount"},
      {&numa_settings::sowParallelExpirationThreadCount, "NUMA/SOWParallelExpirationThreadCount"},
      {&numa_settings::parallelFilterExecutionThreadCount, "Matching/ParallelFilterExecutionThreadCount"},
      {&numa_settings::journalInflateThreadCount, "TransactionLog/JournalInflateThreadCount"},
      {&numa_settings::journalIndexCreateThreadCount, "TransactionLog/JournalIndexCreateThreadCount"},
  };
  const zarn_string tuning("/ZARNConfig/Tuning/");
  numa_settings settings;
  if (_zarn_config_detail::globalImpl() == nullptr) return settings;
  if (const std::optional<zarn_string> enabled = configText(tuning + "NUMA/Enabled")) {
    bex::friendly_boolean value;
    value._value = true;
    value.assign(*enabled);
    settings.enabled = value._value;
  }
  for (const auto& [member, path] : layouts) settings.*member = configText(tuning + path);
  for (const auto& [member, path] : counts) settings.*member = configCount(tuning + path);
  settings.viewConcurrencySum = concurrencyOf("View") + concurrencyOf("ViewDefinition");
  settings.conflatedTopicCount = countOf("ConflatedTopic");
  settings.unionTopicCount = countOf("UnionTopic");
  return settings;
}

}  // namespace zarn::_zarn_numa_detail
