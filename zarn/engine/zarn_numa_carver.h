#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_numa_detail {

// The NUMA node whose processors count as high priority; 0 until the NUMA plan sets it.
extern std::atomic<std::int32_t> _highPriorityNode;

// The NUMA node that holds `cpu`, asked afresh on every call: libnuma's answer unless a test put another
// function in force.
using node_of_cpu_function = int (*)(int cpu);
int nodeOfCpu(int cpu);

// Puts `replacement` in force for its lifetime, then the function in force before it. For tests, before
// any thread carves processor sets.
class scoped_node_of_cpu {
 public:
  explicit scoped_node_of_cpu(node_of_cpu_function replacement);
  ~scoped_node_of_cpu();
  scoped_node_of_cpu(const scoped_node_of_cpu&) = delete;
  scoped_node_of_cpu& operator=(const scoped_node_of_cpu&) = delete;

 private:
  node_of_cpu_function _previous;
};

// An ordered group of processor numbers, duplicates kept, with which the NUMA plan picks the processors of
// each thread: built from processor-list text ("0-3,8"), narrowed by NUMA priority, position or folding,
// printed in the same compact form, and applied as the calling thread's affinity. A value: every
// operation returns a new set and leaves its source as it was.
class zarn_numa_carver {
 public:
  zarn_numa_carver() = default;
  // Ranges written high to low are read low to high; a text that does not parse gives the empty set.
  explicit zarn_numa_carver(const zarn_string& text);
  explicit zarn_numa_carver(std::vector<std::int32_t> cpus) : _cpus(std::move(cpus)) {}

  const std::vector<std::int32_t>& cpus() const noexcept { return _cpus; }
  std::size_t size() const noexcept { return _cpus.size(); }
  bool empty() const noexcept { return _cpus.empty(); }

  // The processors off, or on, the high-priority node, in stored order.
  zarn_numa_carver low() const;
  zarn_numa_carver high() const;
  // The elements at even, or odd, positions.
  zarn_numa_carver even() const;
  zarn_numa_carver odd() const;
  // The first element; std::out_of_range on an empty set.
  zarn_numa_carver first() const;
  // The element at size - 1 + offset, or the first one when that lies outside; std::out_of_range when empty.
  zarn_numa_carver last(std::int64_t offset) const;
  // The element at position i mod size; the empty set when this one is empty.
  zarn_numa_carver index(std::uint64_t i) const;
  // Element i of the result is element ((size / k) * i + i / k) mod size of this set, so fold(2) interleaves
  // the two halves; a k that does not divide the size repeats elements. k = 0 gives this set unchanged.
  zarn_numa_carver fold(std::uint64_t k) const;

  // Runs of consecutive ascending numbers as "first-last", all else single numbers, joined by commas.
  zarn_string asString() const;

  // Makes this set the calling thread's affinity (processors from 1024 on are left out), logs the outcome
  // and returns the first element, whether or not the affinity was applied; std::out_of_range when empty.
  std::int32_t setAffinity(const zarn_string& threadName) const;

 private:
  template <typename Keep>
  zarn_numa_carver _filtered(Keep keep) const;

  std::vector<std::int32_t> _cpus;
};

}  // namespace zarn::_zarn_numa_detail
