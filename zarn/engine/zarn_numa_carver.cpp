#include "zarn/engine/zarn_numa_carver.h"

#include <numa.h>
#include <sched.h>

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <utility>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/system/strerror.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn::_zarn_numa_detail {

std::atomic<std::int32_t> _highPriorityNode{0};

namespace {

node_of_cpu_function g_nodeOfCpu = &numa_node_of_cpu;

// The affinity mask's width: 1024 processors, 128 bytes.
constexpr int mask_processors = 1024;
constexpr std::size_t mask_bytes = mask_processors / 8;
static_assert(sizeof(cpu_set_t) == mask_bytes, "the affinity mask is the 1024-bit cpu_set_t");

// Below every 32-bit element by more than one, so the first element never continues a run.
constexpr std::int64_t before_first = std::numeric_limits<std::int64_t>::min();
constexpr std::size_t text_reserve = 256;

bool onHighPriorityNode(std::int32_t cpu) {
  return nodeOfCpu(cpu) == _highPriorityNode.load(std::memory_order_relaxed);
}

void requireElements(const std::vector<std::int32_t>& cpus, const char* operation) {
  if (cpus.empty()) throw std::out_of_range(operation);
}

}  // namespace

int nodeOfCpu(int cpu) { return g_nodeOfCpu(cpu); }

scoped_node_of_cpu::scoped_node_of_cpu(node_of_cpu_function replacement) : _previous(g_nodeOfCpu) {
  g_nodeOfCpu = replacement;
}

scoped_node_of_cpu::~scoped_node_of_cpu() { g_nodeOfCpu = _previous; }

zarn_numa_carver::zarn_numa_carver(const zarn_string& text) {
  std::vector<std::pair<int, int>> ranges;
  if (!zarn_expression_parser::parse_cpu_list(text, ranges)) return;
  for (auto [first, last] : ranges) {
    if (first > last) std::swap(first, last);
    for (std::int64_t cpu = first; cpu <= last; ++cpu) _cpus.push_back(static_cast<std::int32_t>(cpu));
  }
}

template <typename Keep>
zarn_numa_carver zarn_numa_carver::_filtered(Keep keep) const {
  std::vector<std::int32_t> kept;
  for (std::size_t i = 0; i < _cpus.size(); ++i) {
    if (keep(i, _cpus[i])) kept.push_back(_cpus[i]);
  }
  return zarn_numa_carver(std::move(kept));
}

zarn_numa_carver zarn_numa_carver::low() const {
  return _filtered([](std::size_t, std::int32_t cpu) { return !onHighPriorityNode(cpu); });
}

zarn_numa_carver zarn_numa_carver::high() const {
  return _filtered([](std::size_t, std::int32_t cpu) { return onHighPriorityNode(cpu); });
}

zarn_numa_carver zarn_numa_carver::even() const {
  return _filtered([](std::size_t i, std::int32_t) { return i % 2 == 0; });
}

zarn_numa_carver zarn_numa_carver::odd() const {
  return _filtered([](std::size_t i, std::int32_t) { return i % 2 == 1; });
}

zarn_numa_carver zarn_numa_carver::first() const {
  requireElements(_cpus, "first of an empty processor set");
  return zarn_numa_carver({_cpus.front()});
}

zarn_numa_carver zarn_numa_carver::last(std::int64_t offset) const {
  requireElements(_cpus, "last of an empty processor set");
  const std::int64_t position = static_cast<std::int64_t>(_cpus.size()) - 1 + offset;
  const bool inside = position >= 0 && position < static_cast<std::int64_t>(_cpus.size());
  return zarn_numa_carver({_cpus[inside ? static_cast<std::size_t>(position) : 0]});
}

zarn_numa_carver zarn_numa_carver::index(std::uint64_t i) const {
  if (_cpus.empty()) return {};
  return zarn_numa_carver({_cpus[i % _cpus.size()]});
}

zarn_numa_carver zarn_numa_carver::fold(std::uint64_t k) const {
  if (k == 0) return *this;
  const std::uint64_t size = _cpus.size();
  std::vector<std::int32_t> folded;
  folded.reserve(size);
  for (std::uint64_t i = 0; i < size; ++i) folded.push_back(_cpus[((size / k) * i + i / k) % size]);
  return zarn_numa_carver(std::move(folded));
}

zarn_string zarn_numa_carver::asString() const {
  zarn_string text;
  text.reserve(text_reserve);
  char digits[24];
  const auto append = [&](std::int64_t value) {
    text.append(digits, static_cast<std::size_t>(bex::fast_itoa::ltoaSigned(digits, value) - digits));
  };
  std::int64_t previous = before_first;
  for (const std::int32_t cpu : _cpus) {
    if (cpu == previous + 1) {
      if (text.back() != '-') text.push_back('-');
    } else {
      if (!text.empty()) {
        if (text.back() == '-') append(previous);
        text.push_back(',');
      }
      append(cpu);
    }
    previous = cpu;
  }
  if (!text.empty() && text.back() == '-') append(previous);
  return text;
}

std::int32_t zarn_numa_carver::setAffinity(const zarn_string& threadName) const {
  requireElements(_cpus, "affinity of an empty processor set");
  const zarn_string priority(onHighPriorityNode(_cpus.front()) ? "high" : "low");
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (const std::int32_t cpu : _cpus) {
    if (cpu >= 0 && cpu < mask_processors) CPU_SET(static_cast<std::size_t>(cpu), &mask);
  }
  if (sched_setaffinity(0, mask_bytes, &mask) == 0) {
    bex::zarn_logger::log(bex::errors::E2D0008(priority, threadName, asString()));
  } else {
    bex::zarn_logger::log(bex::errors::E2D0009(threadName, bex::error::strerror(errno)));
  }
  return _cpus.front();
}

}  // namespace zarn::_zarn_numa_detail
