#include "zarn/engine/zarn_numa_host.h"

#include <numa.h>
#include <numaif.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/util/system/cpu.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/zarn_numa.h"

namespace zarn::_zarn_numa_detail {

namespace {

constexpr std::uint32_t unknown_socket = 0xFFFFFFFF;

// A libnuma node mask holding the nodes `nodes` marks; the caller frees it.
bitmask* nodeMask(const std::vector<bool>& nodes) {
  bitmask* mask = numa_allocate_nodemask();
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (nodes[node]) numa_bitmask_setbit(mask, static_cast<unsigned>(node));
  }
  return mask;
}

}  // namespace

std::uint64_t numa_host::virtualProcessorCount() const { return bex::system::cpu::virtualCoreCount(); }
std::uint64_t numa_host::physicalCoreCount() const { return bex::system::cpu::physicalCoreCount(); }
std::uint64_t numa_host::socketCount() const { return bex::system::cpu::socketCount(); }

std::int64_t numa_host::socketOfProcessor(std::int32_t cpu) const {
  const std::uint32_t socket = bex::system::cpu::socketOfProcessor(static_cast<std::uint64_t>(cpu));
  return socket == unknown_socket ? -1 : static_cast<std::int64_t>(socket);
}

bool numa_host::isUsable(std::int32_t cpu) const {
  return numa_all_cpus_ptr != nullptr && numa_bitmask_isbitset(numa_all_cpus_ptr, static_cast<unsigned>(cpu)) != 0;
}

bool numa_host::isNumaAvailable() const { return numa_available() == 0; }
int numa_host::maxNode() const { return numa_max_node(); }
int numa_host::pageSize() const { return numa_pagesize(); }

std::optional<zarn_string> numa_host::environment(const char* name) const {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return zarn_string(value);
}

void numa_host::announce(const zarn_string& text) const { std::fputs(text.c_str(), stderr); }

void numa_host::preferNode(int node) const { numa_set_preferred(node); }

void numa_host::migratePages(const std::vector<bool>& from, const std::vector<bool>& to) const {
  bitmask* fromMask = nodeMask(from);
  bitmask* toMask = nodeMask(to);
  numa_migrate_pages(0, fromMask, toMask);
  numa_free_nodemask(fromMask);
  numa_free_nodemask(toMask);
}

void numa_host::movePages(std::vector<void*>& pages, int node) const {
  std::vector<int> nodes(pages.size(), node);
  std::vector<int> status(pages.size(), 0);
  numa_move_pages(0, pages.size(), pages.data(), nodes.data(), status.data(), MPOL_MF_MOVE);
}

int numa_host::nodeOfPage(void* page) const {
  int status = -1;
  numa_move_pages(0, 1, &page, nullptr, &status, 0);
  return status;
}

void numa_host::addRegisterThreadFunction() const {
  zarn_thread_monitor::addRegisterThreadFunction([](const zarn_string& name) { zarn_numa::registerThread(name); });
}

}  // namespace zarn::_zarn_numa_detail
