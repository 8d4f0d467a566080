#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "zarn/engine/zarn_numa.h"
#include "zarn/engine/zarn_numa_carver.h"

namespace {

using zarn::zarn_numa;
using zarn::zarn_string;

int fourPerNode(int cpu) { return cpu / 4; }

// Two sockets of four processors, one NUMA node each; nothing on the real host is moved.
class two_node_host : public zarn::_zarn_numa_detail::numa_host {
 public:
  std::uint64_t virtualProcessorCount() const override { return 8; }
  std::uint64_t physicalCoreCount() const override { return 8; }
  std::uint64_t socketCount() const override { return 2; }
  std::int64_t socketOfProcessor(std::int32_t cpu) const override { return cpu / 4; }
  bool isUsable(std::int32_t) const override { return true; }
  bool isNumaAvailable() const override { return true; }
  int maxNode() const override { return 1; }
  int pageSize() const override { return 4096; }
  std::optional<zarn_string> environment(const char*) const override { return std::nullopt; }
  void announce(const zarn_string&) const override {}
  void preferNode(int) const override {}
  void migratePages(const std::vector<bool>&, const std::vector<bool>&) const override {}
  void movePages(std::vector<void*>& pages, int) const override { moved += pages.size(); }
  int nodeOfPage(void*) const override { return 0; }
  void addRegisterThreadFunction() const override {}

  // Written only under the plan's placement mutex.
  mutable std::size_t moved = 0;
};

TEST(NumaConcurrencyTest, RegisteringThreadsArePlacedOneAtATimeAndRotate) {
  const zarn::_zarn_numa_detail::scoped_node_of_cpu nodes(&fourPerNode);
  bex::log_capture_sink log;
  const two_node_host host;
  zarn_numa::init(host, {});
  constexpr int threads = 8;
  std::vector<std::thread> workers;
  std::vector<std::uint64_t> counts(threads);
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([i, &counts] {
      zarn_numa::registerThread(zarn_string("external api command processing thread"));
      counts[static_cast<std::size_t>(i)] = zarn_numa::parallelThreadCount() + zarn_numa::transportThreadCount();
    });
  }
  for (std::thread& worker : workers) worker.join();
  zarn_numa::terminate();

  std::size_t onFirst = 0;
  for (const std::string& text : log.texts(bex::errors::E2D0008)) onFirst += text.find("(cpu 0)") != std::string::npos;
  EXPECT_EQ(log.count(bex::errors::E2D0008) + log.count(bex::errors::E2D0009), static_cast<std::size_t>(threads));
  EXPECT_EQ(onFirst, static_cast<std::size_t>(threads / 2));
  EXPECT_GT(host.moved, 0u);
  for (const std::uint64_t count : counts) EXPECT_EQ(count, 6u);
}

}  // namespace
