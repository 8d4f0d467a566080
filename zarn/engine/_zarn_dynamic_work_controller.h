#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The measurements and the scaling decision of the dynamic work engine, kept apart from its threads so that
// the decision can be checked on its own.
namespace zarn::_zarn_dynamic_work_engine_detail {

// The measurement of one level (one number of active workers). Workers add to it concurrently.
struct score {
  score() = default;
  score(std::uint64_t samplesValue, std::uint64_t totalValue, std::uint64_t levelValue) noexcept
      : samples(samplesValue), total_ms(totalValue), level(levelValue) {}

  std::atomic<std::uint64_t> samples{0};
  std::atomic<std::uint64_t> total_ms{0};
  std::atomic<std::uint64_t> level{0};

  // Stands for a level without an entry: no samples, an all-ones total, level 0.
  static const score& invalid_score() noexcept;
};

// Entry `index` of `scores`, or the invalid score when `index` is 0 or outside the vector.
const score& scoreAt(const std::vector<score>& scores, std::uint64_t index) noexcept;

// Records a sample of `milliseconds` at `level` (1 or more; ignored beyond the vector). True when the sample
// is an outlier: more than ten times above or below the level's mean, once the level had more samples than
// its level number.
bool recordSample(std::vector<score>& scores, std::uint64_t level, std::uint64_t milliseconds) noexcept;

// What an evaluation sees of the running job.
struct evaluation_input {
  std::uint64_t active;         // workers running now
  std::uint64_t limit;          // workers allowed to run
  std::uint64_t threadCount;    // workers of the job
  std::uint64_t levelBaseline;  // samples of the current level when it was entered
  std::uint64_t itemCount;      // items of the job
  std::uint64_t nextItem;       // next item to claim
};

// The worker limit an evaluation proposes: one more when a higher level costs less per item and worker,
// one fewer when a lower one does, twice the workers when the current level is the best and the highest
// measured, one fewer when it is the best and the level below has no measurement. Returns `input.limit`
// to stay: too few items left, the limit not reached, or too few new samples at the current level.
std::uint64_t proposeLimit(const std::vector<score>& scores, const evaluation_input& input) noexcept;

}  // namespace zarn::_zarn_dynamic_work_engine_detail
