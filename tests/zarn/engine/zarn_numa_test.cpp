#include "zarn/engine/zarn_numa.h"

#include <gtest/gtest.h>
#include <numa.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "zarn/engine/zarn_numa_carver.h"
#include "zarn/engine/zarn_numa_impl.h"

namespace {

using zarn::zarn_string;
using zarn::_zarn_numa_detail::_zarn_numa_impl;
using zarn::_zarn_numa_detail::numa_settings;
using cpu_list = std::vector<std::int32_t>;

// Processors 0-3 on node 0, 4-7 on node 1, and so on.
int fourPerNode(int cpu) { return cpu / 4; }

// A host described by plain fields; records what the plan asks it to change.
class fake_host : public zarn::_zarn_numa_detail::numa_host {
 public:
  std::uint64_t processors = 8;
  std::uint64_t cores = 8;
  std::uint64_t sockets = 2;
  std::vector<bool> usable = std::vector<bool>(8, true);
  std::int32_t unknownSocketCpu = -1;
  int nodes = 2;
  std::map<std::string, std::string> variables;
  mutable std::string announced;
  mutable int registrations = 0;
  mutable int preferredNode = -1;
  struct page_move {
    std::vector<void*> pages;
    int node;
  };
  mutable std::vector<page_move> moves;

  std::uint64_t virtualProcessorCount() const override { return processors; }
  std::uint64_t physicalCoreCount() const override { return cores; }
  std::uint64_t socketCount() const override { return sockets; }
  std::int64_t socketOfProcessor(std::int32_t cpu) const override { return cpu == unknownSocketCpu ? -1 : cpu / 4; }
  bool isUsable(std::int32_t cpu) const override { return usable.at(static_cast<std::size_t>(cpu)); }
  bool isNumaAvailable() const override { return true; }
  int maxNode() const override { return nodes - 1; }
  int pageSize() const override { return 4096; }
  std::optional<zarn_string> environment(const char* name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return zarn_string(found->second.c_str());
  }
  void announce(const zarn_string& text) const override { announced += text.c_str(); }
  void preferNode(int node) const override { preferredNode = node; }
  void migratePages(const std::vector<bool>&, const std::vector<bool>&) const override {}
  void movePages(std::vector<void*>& pages, int node) const override { moves.push_back({pages, node}); }
  int nodeOfPage(void*) const override { return 0; }
  void addRegisterThreadFunction() const override { ++registrations; }
};

class NumaPlanTest : public ::testing::Test {
 protected:
  zarn::_zarn_numa_detail::scoped_node_of_cpu nodes{&fourPerNode};
  bex::log_capture_sink log;
  fake_host host;
  numa_settings settings;

  std::string reason() const {
    const std::vector<std::string> texts = log.texts(bex::errors::E2D0006);
    return texts.empty() ? "<none>" : texts.back();
  }

  static std::string reasonText(const char* reason) {
    return std::string("ZARN will not run with NUMA aware tuning (reason=") + reason + ").\n";
  }
};

TEST_F(NumaPlanTest, TwoNodeHostIsOptimisedWithDefaultLayouts) {
  host.variables["ZARN_NUMA"] = "1";
  _zarn_numa_impl plan(host, settings);
  EXPECT_TRUE(plan.isOptimized());
  EXPECT_EQ(plan.highPriorityNode(), 1);
  EXPECT_EQ(plan.publishEngineCPUs().cpus(), (cpu_list{5, 7}));
  EXPECT_EQ(plan.sendEngineCPUs().cpus(), (cpu_list{1, 3}));
  EXPECT_EQ(plan.messageProcessorCPUs().cpus(), (cpu_list{4, 6}));
  EXPECT_EQ(plan.highPriorityCoreCount(), 4u);
  EXPECT_EQ(plan.lowPriorityCoreCount(), 4u);
  EXPECT_EQ(host.registrations, 1);
  EXPECT_EQ(host.preferredNode, 1);
  EXPECT_EQ(log.count(bex::errors::E2D0005), 1u);
  EXPECT_EQ(log.count(bex::errors::E2D0006), 0u);
}

TEST_F(NumaPlanTest, HostsNotWorthTuningGiveTheirReason) {
  struct reason_case {
    const char* name;
    void (*shape)(fake_host&, numa_settings&);
    const char* reason;
  };
  const reason_case cases[] = {
      {"unknown socket", [](fake_host& h, numa_settings&) { h.unknownSocketCpu = 3; }, "found disabled CPUs"},
      {"one socket", [](fake_host& h, numa_settings&) { h.sockets = 1; }, "single socket"},
      {"one node", [](fake_host& h, numa_settings&) { h.nodes = 1; }, "single NUMA node"},
      {"environment", [](fake_host& h, numa_settings&) { h.variables["ZARN_NUMA"] = "disabled"; },
       "disabled by ZARN_NUMA environment variable"},
      {"configuration", [](fake_host&, numa_settings& s) { s.enabled = false; },
       "disabled by Tuning NUMA Enabled configuration"},
      {"high node short",
       [](fake_host& h, numa_settings&) { h.usable = {true, false, false, false, true, true, true, true}; },
       "not enough cpus on high performance node"},
      {"low node short",
       [](fake_host& h, numa_settings&) { h.usable = {true, true, true, true, true, false, false, false}; },
       "not enough cpus on low performance node"},
  };
  for (const reason_case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_host shaped;
    numa_settings configured;
    c.shape(shaped, configured);
    log.clear();
    _zarn_numa_impl plan(shaped, configured);
    EXPECT_FALSE(plan.isOptimized());
    EXPECT_EQ(plan.highPriorityNode(), 0);
    EXPECT_EQ(reason(), reasonText(c.reason));
    EXPECT_EQ(shaped.registrations, 0);
  }
}

TEST_F(NumaPlanTest, UnoptimisedPlanSizesTheMessageProcessorsByHalfTheCores) {
  host.sockets = 1;
  host.cores = 6;
  _zarn_numa_impl plan(host, settings);
  EXPECT_EQ(plan.messageProcessorCPUs().size(), 3u);
  EXPECT_EQ(plan.transportThreadCount(), 3u);
  EXPECT_EQ(plan.highPriorityCoreCount(), 6u);
}

TEST_F(NumaPlanTest, LayoutsFromEnvironmentAndConfigurationAreAnnounced) {
  host.variables["ZARN_NUMA_MP"] = "not a list";
  host.variables["ZARN_NUMA_SE"] = "2-3";
  settings.publishEngineThreadLayout = zarn_string("7,6,5");
  _zarn_numa_impl plan(host, settings);
  EXPECT_EQ(host.announced,
            "Using ZARN_NUMA_MP of 'not a list' parsed as ''\n"
            "Using ZARN_NUMA_SE of '2-3' parsed as '2-3'\n"
            "Using ZARN_NUMA_PE of '7,6,5' parsed as '7,6,5': 3 thread(s).\n");
  EXPECT_EQ(plan.messageProcessorCPUs().cpus(), (cpu_list{0, 2}));
  EXPECT_EQ(plan.sendEngineCPUs().cpus(), (cpu_list{2, 3}));
  EXPECT_EQ(plan.publishEngineCPUs().cpus(), (cpu_list{7, 6, 5}));
}

TEST_F(NumaPlanTest, ThreadCountsFollowTheHostAndTheirCaps) {
  host.processors = 128;
  host.cores = 128;
  host.usable = std::vector<bool>(128, true);
  settings.publishEngineThreadLayout = zarn_string("0-127");
  settings.messageProcessorThreadLayout = zarn_string("0-15");
  _zarn_numa_impl plan(host, settings);
  EXPECT_EQ(plan.publishEngineThreadCount(), 64u);
  EXPECT_EQ(plan.astEngineThreadCount(), 4u);
  EXPECT_EQ(plan.transportThreadCount(), 16u);
  EXPECT_EQ(plan.slowClientSendQueueThreadCount(), 2u);
  EXPECT_EQ(plan.maxSowExpirationThreadCount(), 4u);
  EXPECT_EQ(plan.parallelSowIOThreadCount(), 3u);
  EXPECT_EQ(plan.parallelSowExpirationThreadCount(), 4u);
  EXPECT_EQ(plan.txLogInflateThreadCount(), 4u);
  EXPECT_EQ(plan.maxParallelThreadCount(), 128u);
}

TEST_F(NumaPlanTest, BookmarkThreadsGivenAsZeroUseHalfTheCores) {
  host.sockets = 1;
  host.cores = 16;
  settings.bookmarkSubProcessingThreadCount = 0;
  _zarn_numa_impl plan(host, settings);
  EXPECT_EQ(plan.maxBookmarkSubProcessingThreadCount(), 8u);
  EXPECT_EQ(plan.maxBookmarkCatchUpSubProcessingThreadCount(), 4u);
  EXPECT_EQ(plan.txLogCursorProcessingThreadCount(), 13u);
}

TEST_F(NumaPlanTest, ConfiguredCountsAreCappedAndZeroMeansUnset) {
  host.sockets = 1;
  settings.sowParallelQueryThreadCount = 100;
  settings.sowParallelRecoveryThreadCount = 3;
  settings.parallelFilterExecutionThreadCount = 0;
  settings.viewThreadCount = 0;
  settings.viewConcurrencySum = 3;
  settings.unionTopicCount = 2;
  settings.embeddedClientProcessingThreadCount = 50;
  _zarn_numa_impl plan(host, settings);
  EXPECT_EQ(plan.parallelSowQueryThreadCount(), 8u);
  EXPECT_EQ(plan.parallelInitThreadCount(), 3u);
  EXPECT_EQ(plan.parallelThreadCount(), 8u);
  EXPECT_EQ(plan.viewThreadCount(), 5u);
  EXPECT_EQ(plan.embeddedClientSendQueueThreadCount(), 8u);
  EXPECT_EQ(plan.lowLatencySendQueueThreadCount(), 2u);
}

TEST_F(NumaPlanTest, ThreadsArePlacedByTheFirstRuleTheirNameMatches) {
  settings.publishEngineThreadLayout = zarn_string("4-7");
  _zarn_numa_impl plan(host, settings);
  struct name_case {
    const char* name;
    cpu_list cpus;
  };
  const name_case cases[] = {
      {"publish engine publishing thread 5", {5}},
      {"publish engine publishing thread", {4}},
      {"zarn publish engine publishing thread 3", {4}},
      {"zarn transport message processing thread 3", {2}},
      {"replication sink ack processing thread", {4, 5, 6, 7}},
      {"message queue delivery thread", {6}},
      {"message queue processing thread", {4}},
      {"tx log completion processing thread", {3}},
      {"tx io engine writer thread 9", {1}},
      {"sow query dispatcher thread", {7}},
      {"divide and conquer worker thread 5", {2}},
      {"transport low latency send engine thread 3", {7}},
      {"thread monitor", {4, 5, 6, 7}},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placement = plan.placementFor(zarn_string(c.name));
    EXPECT_TRUE(placement.place);
    EXPECT_EQ(placement.cpus.cpus(), c.cpus);
  }
  EXPECT_FALSE(plan.placementFor(zarn_string("message queue journal recovery thread")).place);
  EXPECT_EQ(log.count(bex::errors::E2D0011), 0u);
  EXPECT_EQ(plan.placementFor(zarn_string("mystery thread")).cpus.cpus(), (cpu_list{4, 5, 6, 7}));
  EXPECT_EQ(log.texts(bex::errors::E2D0011).at(0), "ZARN NUMA module does not recognize thread 'mystery thread'\n");
}

TEST_F(NumaPlanTest, CommandThreadsRotateOverTheHighNodesCores) {
  host.processors = 16;
  host.usable = std::vector<bool>(16, true);
  struct rotation_case {
    std::uint64_t cores;
    cpu_list cpus;
  };
  // Node 0 holds 0-3; with two threads per core it has only one core pair to rotate over.
  const rotation_case cases[] = {{16, {0, 2, 0, 2, 0}}, {8, {0, 0, 0, 0, 0}}, {4, {0, 0, 0, 0, 0}}};
  for (const rotation_case& c : cases) {
    SCOPED_TRACE(c.cores);
    host.cores = c.cores;
    _zarn_numa_impl plan(host, settings);
    cpu_list taken;
    for (int i = 0; i < 5; ++i) {
      taken.push_back(plan.placementFor(zarn_string("external api command processing thread")).cpus.cpus().at(0));
    }
    EXPECT_EQ(taken, c.cpus);
  }
}

TEST_F(NumaPlanTest, ThreadsOfEmptyLayoutsGoOffTheHighNode) {
  settings.publishEngineThreadLayout = zarn_string("");
  settings.sendEngineThreadLayout = zarn_string("none");
  settings.messageProcessorThreadLayout = zarn_string("");
  _zarn_numa_impl plan(host, settings);
  for (const char* name : {"publish engine publishing thread 3", "transport message processing thread 1",
                           "transport low latency send engine thread 1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(plan.placementFor(zarn_string(name)).cpus.cpus(), (cpu_list{4, 5, 6, 7}));
  }
  EXPECT_EQ(plan.publishEngineThreadCount(), 1u);
  EXPECT_EQ(plan.transportThreadCount(), 1u);
  EXPECT_NO_THROW(plan.assignPriority(zarn_string("publish engine publishing thread 3"), false));
}

TEST_F(NumaPlanTest, PagesMoveOnlyOnAnOptimisedPlanAndInWholePages) {
  host.variables["ZARN_NUMA"] = "1";
  _zarn_numa_impl plan(host, settings);
  char* base = reinterpret_cast<char*>(0x10000);
  plan.movePagesToHighPriorityNode(base, 4095);
  EXPECT_TRUE(host.moves.empty());
  plan.movePagesToHighPriorityNode(base + 1, 3 * 4096 - 1);
  ASSERT_EQ(host.moves.size(), 1u);
  EXPECT_EQ(host.moves[0].pages, (std::vector<void*>{base + 1, base + 4097}));
  EXPECT_EQ(host.moves[0].node, 1);

  int onStack = 0;
  plan.moveMapToLowPriorityNode(&onStack, 2);
  ASSERT_EQ(host.moves.size(), 2u);
  const std::vector<void*>& stack = host.moves[1].pages;
  ASSERT_FALSE(stack.empty());
  EXPECT_LE(stack.front(), static_cast<void*>(&onStack));
  EXPECT_GT(static_cast<char*>(stack.back()) + 4096, reinterpret_cast<char*>(&onStack));
  EXPECT_EQ(host.moves[1].node, 0);

  host.sockets = 1;
  _zarn_numa_impl unoptimised(host, settings);
  unoptimised.moveMapToHighPriorityNode(&onStack);
  unoptimised.movePagesToHighPriorityNode(base, 8192);
  EXPECT_EQ(host.moves.size(), 2u);
  EXPECT_EQ(unoptimised.whichNode(&onStack), 0);
  EXPECT_FALSE(unoptimised.thisIsHighPriority(&onStack));
}

TEST_F(NumaPlanTest, CoreCountsSurviveHostsReportingMoreCoresThanProcessors) {
  host.cores = 16;
  _zarn_numa_impl plan(host, settings);
  EXPECT_TRUE(plan.isOptimized());
  EXPECT_EQ(plan.highPriorityCoreCount(), 4u);
}

TEST_F(NumaPlanTest, ManagerLogsWhereThreadsGoAndReleasesThePlan) {
  zarn::zarn_numa::init(host, settings);
  zarn::zarn_numa::start();
  EXPECT_TRUE(zarn::zarn_numa::isOptimized());
  EXPECT_EQ(zarn::zarn_numa::maxMessageQueueProcessingThreadCount(), 1u);
  zarn::zarn_numa::terminate();
  host.sockets = 1;
  zarn::zarn_numa::init(host, settings);
  zarn::zarn_numa::start();
  zarn::zarn_numa::terminate();
  EXPECT_EQ(log.texts(bex::errors::E2D0010),
            (std::vector<std::string>{"ZARN NUMA module started (primary node is 0)\n",
                                      "ZARN NUMA module started (primary node is disabled)\n"}));
}

TEST(NumaLiveHostTest, PlanOfThisHostCountsItsUsableProcessors) {
  bex::log_capture_sink log;
  bex::system::init();
  zarn::zarn_numa::init();
  EXPECT_EQ(zarn::zarn_numa::onlineProcessorCount(), static_cast<std::uint64_t>(numa_num_task_cpus()));
  EXPECT_GE(zarn::zarn_numa::maxParallelThreadCount(), 1u);
  EXPECT_EQ(zarn::zarn_numa::isOptimized(), log.count(bex::errors::E2D0006) == 0);
  zarn::zarn_numa::terminate();
}

}  // namespace
