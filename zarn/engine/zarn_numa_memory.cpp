#include <cstdint>
#include <cstdio>
#include <vector>

#include "zarn/engine/zarn_numa_impl.h"

namespace zarn::_zarn_numa_detail {

namespace {

constexpr std::size_t initial_pages = 4096;

}  // namespace

int _zarn_numa_impl::_highPriorityPageNode() const {
  return _highPriorityCPUs.empty() ? _highPriorityNode : nodeOfCpu(_highPriorityCPUs.front());
}

void _zarn_numa_impl::movePagesToHighPriorityNode(void* address, unsigned long length) const {
  if (!_optimized || _pageSize <= 0 || length < static_cast<unsigned long>(_pageSize)) return;
  std::vector<void*> pages;
  pages.reserve(length / static_cast<unsigned long>(_pageSize));
  for (unsigned long page = 0; page < length / static_cast<unsigned long>(_pageSize); ++page) {
    pages.push_back(static_cast<char*>(address) + page * static_cast<unsigned long>(_pageSize));
  }
  _host.movePages(pages, _highPriorityPageNode());
}

void _zarn_numa_impl::moveMapToNode(void* address, int node) const {
  if (!_optimized || _pageSize <= 0) return;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  char line[2048];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0;
    unsigned long end = 0;
    char fields[5][256];
    if (std::sscanf(line, "%lx-%lx %255s %255s %255s %255s %255s", &start, &end, fields[0], fields[1], fields[2],
                    fields[3], fields[4]) < 2) {
      continue;
    }
    if (target < start || target >= end) continue;
    std::vector<void*> pages;
    pages.reserve(initial_pages);
    for (unsigned long page = start; page < end; page += static_cast<unsigned long>(_pageSize)) {
      pages.push_back(reinterpret_cast<void*>(page));
    }
    _host.movePages(pages, node);
    break;
  }
  std::fclose(maps);
}

void _zarn_numa_impl::moveMapToHighPriorityNode(void* address) const {
  if (_optimized) moveMapToNode(address, _highPriorityPageNode());
}

void _zarn_numa_impl::moveMapToLowPriorityNode(void* address, int processor) const {
  if (_optimized) moveMapToNode(address, nodeOfCpu(processor));
}

int _zarn_numa_impl::whichNode(void* address) const {
  if (!_optimized || _pageSize <= 0) return 0;
  const auto page = reinterpret_cast<std::uintptr_t>(address) / static_cast<std::uintptr_t>(_pageSize) *
                    static_cast<std::uintptr_t>(_pageSize);
  return _host.nodeOfPage(reinterpret_cast<void*>(page));
}

bool _zarn_numa_impl::_inMask(const std::vector<bool>& mask, void* address) const {
  if (!_optimized) return false;
  const int node = whichNode(address);
  return node >= 0 && static_cast<std::size_t>(node) < mask.size() && mask[static_cast<std::size_t>(node)];
}

bool _zarn_numa_impl::thisIsHighPriority(void* address) const { return _inMask(_highPriorityNodeMask, address); }
bool _zarn_numa_impl::thisIsLowPriority(void* address) const { return _inMask(_lowPriorityNodeMask, address); }

}  // namespace zarn::_zarn_numa_detail
