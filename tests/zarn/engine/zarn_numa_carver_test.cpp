#include "zarn/engine/zarn_numa_carver.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"

namespace {

using zarn::_zarn_numa_detail::zarn_numa_carver;
using cpu_list = std::vector<std::int32_t>;

zarn_numa_carver carver(cpu_list cpus) { return zarn_numa_carver(std::move(cpus)); }

zarn_numa_carver eight() { return carver({0, 1, 2, 3, 4, 5, 6, 7}); }

// Two nodes of four processors each.
int twoNodes(int cpu) { return cpu < 4 ? 0 : 1; }

TEST(NumaCarverTest, TextBuildsTheSetInTheOrderGiven) {
  struct text_case {
    const char* text;
    cpu_list cpus;
  };
  const text_case cases[] = {
      {"7-4", {4, 5, 6, 7}},
      {"0-2,1-3", {0, 1, 2, 1, 2, 3}},
      {"0-3,8,10-11", {0, 1, 2, 3, 8, 10, 11}},
      {"5", {5}},
      {"not a list", {}},
      {"", {}},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zarn_numa_carver(zarn::zarn_string(c.text)).cpus(), c.cpus);
  }
}

TEST(NumaCarverTest, CompactTextJoinsAscendingRuns) {
  struct print_case {
    cpu_list cpus;
    const char* text;
  };
  const print_case cases[] = {
      {{0, 1, 2, 3, 8, 10, 11}, "0-3,8,10-11"},
      {{0, 1, 2, 1, 2, 3}, "0-2,1-3"},
      {{4, 2}, "4,2"},
      {{5, 6}, "5-6"},
      {{0, 2, 4, 6}, "0,2,4,6"},
      {{3, 3}, "3,3"},
      {{-5}, "-5"},
      {{}, ""},
  };
  for (const print_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(carver(c.cpus).asString().c_str(), c.text);
  }
}

TEST(NumaCarverTest, CarvingByPosition) {
  const zarn_numa_carver all = eight();
  EXPECT_EQ(all.even().cpus(), (cpu_list{0, 2, 4, 6}));
  EXPECT_EQ(all.odd().cpus(), (cpu_list{1, 3, 5, 7}));
  EXPECT_EQ(all.first().cpus(), cpu_list{0});
  EXPECT_EQ(all.index(9).cpus(), cpu_list{1});
  EXPECT_EQ(all.last(0).cpus(), cpu_list{7});
  EXPECT_EQ(all.last(-1).cpus(), cpu_list{6});
  EXPECT_EQ(all.last(1).cpus(), cpu_list{0});
  EXPECT_EQ(all.last(-8).cpus(), cpu_list{0});
  EXPECT_EQ(all.fold(2).cpus(), (cpu_list{0, 4, 1, 5, 2, 6, 3, 7}));
  EXPECT_EQ(all.fold(4).cpus(), (cpu_list{0, 2, 4, 6, 1, 3, 5, 7}));
  EXPECT_EQ(all.fold(1).cpus(), all.cpus());
  EXPECT_EQ(carver({0, 1, 2, 3, 4, 5}).fold(4).cpus(), (cpu_list{0, 1, 2, 3, 5, 0}));
  EXPECT_EQ(all.cpus(), (cpu_list{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(NumaCarverTest, EmptySetsAndAZeroFoldNeverDivideByZero) {
  const zarn_numa_carver none;
  EXPECT_THROW(none.first(), std::out_of_range);
  EXPECT_THROW(none.last(0), std::out_of_range);
  EXPECT_THROW(none.setAffinity(zarn::zarn_string("t")), std::out_of_range);
  EXPECT_TRUE(none.index(3).empty());
  EXPECT_TRUE(none.fold(2).empty());
  EXPECT_EQ(eight().fold(0).cpus(), eight().cpus());
}

TEST(NumaCarverTest, PriorityFollowsTheHighPriorityNode) {
  const zarn::_zarn_numa_detail::scoped_node_of_cpu nodes(&twoNodes);
  zarn::_zarn_numa_detail::_highPriorityNode = 1;
  const zarn_numa_carver mixed = carver({6, 1, 5, 2});
  EXPECT_EQ(mixed.high().cpus(), (cpu_list{6, 5}));
  EXPECT_EQ(mixed.low().cpus(), (cpu_list{1, 2}));
  zarn::_zarn_numa_detail::_highPriorityNode = 0;
  EXPECT_EQ(mixed.high().cpus(), (cpu_list{1, 2}));
}

// The processors the calling thread may run on, ascending.
cpu_list allowedProcessors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  sched_getaffinity(0, sizeof(mask), &mask);
  cpu_list cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

TEST(NumaCarverTest, AffinityIsAppliedAndLogged) {
  bex::log_capture_sink sink;
  const zarn::_zarn_numa_detail::scoped_node_of_cpu nodes(&twoNodes);
  const std::int32_t target = allowedProcessors().back();
  std::thread([&] {
    EXPECT_EQ(carver({target, 5000}).setAffinity(zarn::zarn_string("worker 1")), target);
    EXPECT_EQ(allowedProcessors(), cpu_list{target});
  }).join();
  const std::string priority = target < 4 ? "high" : "low";
  const std::string cpus = std::to_string(target) + ",5000";
  EXPECT_EQ(sink.texts(bex::errors::E2D0008),
            std::vector<std::string>{"Assigning to " + priority + " priority node: worker 1 (cpu " + cpus + ").\n"});
}

TEST(NumaCarverTest, AnAffinityWithNoUsableProcessorIsLoggedAndLeavesTheThreadAsItWas) {
  bex::log_capture_sink sink;
  std::thread([&] {
    const cpu_list before = allowedProcessors();
    EXPECT_EQ(carver({1024, 4096}).setAffinity(zarn::zarn_string("worker 2")), 1024);
    EXPECT_EQ(allowedProcessors(), before);
  }).join();
  EXPECT_EQ(sink.texts(bex::errors::E2D0009),
            std::vector<std::string>{"Error assigning affinity to thread 'worker 2': Invalid argument.\n"});
}

}  // namespace
