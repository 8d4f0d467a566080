#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "zarn/engine/_zarn_dynamic_work_controller.h"

namespace {

using namespace zarn::_zarn_dynamic_work_engine_detail;

// Fills `scores` (entry i = level i + 1) with `samples` items of `costPerItem` milliseconds each.
void measure(std::vector<score>& scores, std::uint64_t level, std::uint64_t samples, std::uint64_t costPerItem) {
  for (std::uint64_t i = 0; i < samples; ++i) recordSample(scores, level, costPerItem);
}

struct proposal_case {
  const char* what;
  std::uint64_t threadCount;
  std::uint64_t active;
  std::uint64_t limit;
  // Per level 1..N: milliseconds per item at 10 samples; 0 leaves the level unmeasured.
  std::vector<std::uint64_t> costs;
  std::uint64_t expected;
};

TEST(DynamicWorkControllerTest, ProposesTheNextLimitFromTheCostPerItemAndWorker) {
  const std::vector<proposal_case> cases = {
      {"only level 2 measured: explore upwards", 4, 2, 2, {0, 10, 0, 0}, 3},
      {"level 3 best and highest: double", 6, 3, 3, {0, 20, 20, 0, 0, 0}, 5},
      {"doubling is capped by the workers", 4, 3, 3, {0, 20, 20, 0}, 4},
      {"level 3 best at the last worker: stay", 3, 3, 3, {0, 20, 20}, 3},
      {"level 2 cheaper per worker: shrink", 4, 3, 3, {0, 10, 60, 0}, 2},
      {"a higher level cheaper: grow by one", 6, 3, 3, {0, 20, 30, 36, 0, 0}, 4},
      {"best with a higher level measured and the level below empty: shrink", 6, 4, 4, {0, 0, 0, 20, 90, 0}, 3},
      {"best with a higher level measured and the level below measured: stay", 6, 4, 4, {0, 0, 60, 20, 90, 0}, 4},
      {"equal cost: the lower level wins", 6, 3, 3, {0, 40, 30, 40, 0, 0}, 3},
      {"not every allowed worker runs: stay", 4, 2, 3, {0, 10, 0, 0}, 3},
      {"the current level unmeasured: stay", 4, 3, 3, {0, 10, 0, 0}, 3},
  };
  for (const proposal_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<score> scores(c.threadCount);
    for (std::uint64_t level = 1; level <= c.costs.size(); ++level) {
      if (c.costs[level - 1] != 0) measure(scores, level, 10, c.costs[level - 1]);
    }
    EXPECT_EQ(proposeLimit(scores, {c.active, c.limit, c.threadCount, 0, 1000, 0}), c.expected);
  }
}

TEST(DynamicWorkControllerTest, StaysWithoutTwoNewSamplesOrEnoughItemsLeft) {
  std::vector<score> scores(4);
  measure(scores, 2, 10, 10);
  EXPECT_EQ(proposeLimit(scores, {2, 2, 4, 9, 1000, 0}), 2u) << "one sample since the level was entered";
  EXPECT_EQ(proposeLimit(scores, {2, 2, 4, 8, 1000, 0}), 3u) << "two samples since the level was entered";
  EXPECT_EQ(proposeLimit(scores, {2, 2, 4, 0, 1000, 999}), 2u) << "fewer items left than workers";
}

TEST(DynamicWorkControllerTest, SamplesFarFromTheMeanAreOutliersOnceTheLevelHasMoreSamplesThanWorkers) {
  std::vector<score> scores(4);
  EXPECT_FALSE(recordSample(scores, 2, 10));
  EXPECT_FALSE(recordSample(scores, 2, 10));
  EXPECT_FALSE(recordSample(scores, 2, 500)) << "two earlier samples: not yet more than the level";
  measure(scores, 2, 20, 10);
  EXPECT_TRUE(recordSample(scores, 2, 10000)) << "more than ten times above";
  EXPECT_TRUE(recordSample(scores, 2, 0)) << "more than ten times below";
  EXPECT_FALSE(recordSample(scores, 2, 100));
  EXPECT_EQ(scores[1].level.load(), 2u);
  EXPECT_EQ(scores[1].samples.load(), 26u);
  EXPECT_FALSE(recordSample(scores, 5, 10)) << "a level beyond the workers is not recorded";
  EXPECT_FALSE(recordSample(scores, 0, 10));
}

TEST(DynamicWorkControllerTest, TheInvalidScoreStandsForEntriesOutsideTheVector) {
  std::vector<score> scores(3);
  const score& invalid = score::invalid_score();
  EXPECT_EQ(invalid.samples.load(), 0u);
  EXPECT_EQ(invalid.total_ms.load(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(invalid.level.load(), 0u);
  EXPECT_EQ(&scoreAt(scores, 0), &invalid);
  EXPECT_EQ(&scoreAt(scores, 3), &invalid);
  EXPECT_EQ(&scoreAt(scores, 2), &scores[2]);
}

}  // namespace
