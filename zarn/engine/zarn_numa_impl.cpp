#include "zarn/engine/zarn_numa_impl.h"

#include <algorithm>
#include <utility>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/convert.h"
#include "toolkit/util/fast_itoa.h"

namespace zarn::_zarn_numa_detail {

namespace {

zarn_string numberText(std::int64_t value) {
  char digits[24];
  return zarn_string(digits, static_cast<std::size_t>(bex::fast_itoa::ltoaSigned(digits, value) - digits));
}

// At least two processors at even and at odd positions.
bool holdsPairs(const zarn_numa_carver& cpus) { return !cpus.even().empty() && !cpus.odd().empty(); }

void mark(std::vector<bool>& mask, int node) {
  if (node < 0) return;
  if (mask.size() <= static_cast<std::size_t>(node)) mask.resize(static_cast<std::size_t>(node) + 1, false);
  mask[static_cast<std::size_t>(node)] = true;
}

}  // namespace

_zarn_numa_impl::_zarn_numa_impl(const numa_host& host, numa_settings settings)
    : _host(host), _settings(std::move(settings)) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);

  const std::optional<zarn_string> numaText = _host.environment("ZARN_NUMA");
  _chooseHighPriorityNode(numaText);
  _collectAllowed();
  std::optional<zarn_numa_carver> messageProcessors = _chooseLayouts();
  const char* reason = _reasonAgainstTuning(numaText);
  if (reason == nullptr) _scan();

  if (messageProcessors) {
    _messageProcessorCPUs = std::move(*messageProcessors);
  } else if (reason == nullptr) {
    _messageProcessorCPUs = _allowed.high().even();
  } else {
    // Only the length counts while threads are not placed.
    _messageProcessorCPUs = zarn_numa_carver(std::vector<std::int32_t>(_physicalCores() / 2, 0));
  }
  if (!_optimized) bex::zarn_logger::log(bex::errors::E2D0006(zarn_string(reason == nullptr ? "" : reason)));
}

_zarn_numa_impl::~_zarn_numa_impl() { pthread_mutex_destroy(&_mutex); }

void _zarn_numa_impl::_chooseHighPriorityNode(const std::optional<zarn_string>& numaText) {
  int node = 0;
  if (numaText && bex::convert::toInt<0>(numaText->c_str(), numaText->size(), node) != bex::convert::to_int_failed) {
    _highPriorityNode = node;
  }
  // Processor sets tell high from low by this node.
  _zarn_numa_detail::_highPriorityNode.store(_highPriorityNode, std::memory_order_relaxed);
}

void _zarn_numa_impl::_collectAllowed() {
  const auto virtualCount = static_cast<std::int32_t>(_host.virtualProcessorCount());
  std::vector<std::int32_t> allowed;
  for (std::int32_t cpu = 0; cpu < virtualCount; ++cpu) {
    if (_host.isUsable(cpu)) allowed.push_back(cpu);
  }
  _allowed = zarn_numa_carver(std::move(allowed));
}

std::optional<zarn_numa_carver> _zarn_numa_impl::_chooseLayouts() {
  bool fromEnvironment = false;
  std::optional<zarn_numa_carver> messageProcessors =
      _layout("ZARN_NUMA_MP", _settings.messageProcessorThreadLayout, fromEnvironment);
  // An environment layout that does not parse leaves the default in force.
  if (messageProcessors && fromEnvironment && messageProcessors->empty()) messageProcessors.reset();
  if (std::optional<zarn_numa_carver> layout =
          _layout("ZARN_NUMA_SE", _settings.sendEngineThreadLayout, fromEnvironment)) {
    _sendEngineCPUs = std::move(*layout);
  } else if (_allowed.low().size() >= 2) {
    _sendEngineCPUs = _allowed.low().odd();
  }
  if (std::optional<zarn_numa_carver> layout =
          _layout("ZARN_NUMA_PE", _settings.publishEngineThreadLayout, fromEnvironment)) {
    _publishEngineCPUs = std::move(*layout);
  } else if (_allowed.high().size() >= 2) {
    _publishEngineCPUs = _allowed.high().odd();
  }
  return messageProcessors;
}

std::optional<zarn_numa_carver> _zarn_numa_impl::_layout(const char* variable,
                                                         const std::optional<zarn_string>& configured,
                                                         bool& fromEnvironment) const {
  const std::optional<zarn_string> text = _host.environment(variable);
  fromEnvironment = text.has_value();
  if (!text && !configured) return std::nullopt;
  zarn_numa_carver cpus(text ? *text : *configured);
  zarn_string line = zarn_string("Using ") + variable + " of '" + (text ? *text : *configured) + "' parsed as '" +
                     cpus.asString() + "'";
  if (text) {
    line += "\n";
  } else {
    line += ": " + numberText(static_cast<std::int64_t>(cpus.size())) + " thread(s).\n";
  }
  _host.announce(line);
  return cpus;
}

bool _zarn_numa_impl::_hasUnknownSocket() const {
  const auto virtualCount = static_cast<std::int32_t>(_host.virtualProcessorCount());
  for (std::int32_t cpu = 0; cpu < virtualCount; ++cpu) {
    if (_host.socketOfProcessor(cpu) < 0) return true;
  }
  return false;
}

const char* _zarn_numa_impl::_reasonAgainstTuning(const std::optional<zarn_string>& numaText) const {
  if (_hasUnknownSocket()) return "found disabled CPUs";
  if (_host.socketCount() <= 1) return "single socket";
  if (!_host.isNumaAvailable()) return "system does not support NUMA";
  if (_host.maxNode() <= 0) return "single NUMA node";
  if (numaText && *numaText == "disabled") return "disabled by ZARN_NUMA environment variable";
  if (!_settings.enabled) return "disabled by Tuning NUMA Enabled configuration";
  if (!holdsPairs(_allowed.low())) return "not enough cpus on low performance node";
  if (!holdsPairs(_allowed.high())) return "not enough cpus on high performance node";
  return nullptr;
}

void _zarn_numa_impl::_scan() {
  _pageSize = _host.pageSize();
  const auto virtualCount = static_cast<std::int32_t>(_host.virtualProcessorCount());
  for (std::int32_t cpu = 0; cpu < virtualCount; ++cpu) {
    const int node = nodeOfCpu(cpu);
    const bool high = node == _highPriorityNode;
    if (!_host.isUsable(cpu)) {
      bex::zarn_logger::log(
          bex::errors::E2D0007(numberText(cpu), numberText(node),
                               zarn_string(high ? "high priority, NOT AVAILABLE" : "low priority, NOT AVAILABLE")));
    }
    if (high) {
      mark(_highPriorityNodeMask, node);
      _highPriorityCPUs.push_back(cpu);
      ++_highPriorityCoreCount;
    } else {
      mark(_lowPriorityNodeMask, node);
      if (std::find(_lowPriorityNodes.begin(), _lowPriorityNodes.end(), node) == _lowPriorityNodes.end()) {
        _lowPriorityNodes.push_back(node);
      }
      ++_lowPriorityCoreCount;
    }
  }
  if (_lowPriorityNodes.empty()) return;
  _optimized = true;
  // Hardware threads per core; a host reporting more cores than processors counts one.
  const std::uint64_t physical = _physicalCores();
  const std::uint64_t ratio = std::max<std::uint64_t>(physical == 0 ? 1 : _host.virtualProcessorCount() / physical, 1);
  _highPriorityCoreCount /= ratio;
  _lowPriorityCoreCount /= ratio;
  bex::zarn_logger::log(bex::errors::E2D0005(numberText(_highPriorityNode)));
  _host.addRegisterThreadFunction();
  _host.preferNode(_highPriorityNode);
  _host.migratePages(_lowPriorityNodeMask, _highPriorityNodeMask);
}

std::uint64_t _zarn_numa_impl::highPriorityCoreCount() const noexcept {
  return _optimized ? _highPriorityCoreCount : _physicalCores();
}

std::uint64_t _zarn_numa_impl::lowPriorityCoreCount() const noexcept {
  return _optimized ? _lowPriorityCoreCount : _physicalCores();
}

}  // namespace zarn::_zarn_numa_detail
