#include "zarn/engine/_zarn_dynamic_work_controller.h"

#include <algorithm>
#include <limits>

namespace zarn::_zarn_dynamic_work_engine_detail {

namespace {

bool isEmpty(const score& entry) noexcept { return entry.samples.load() == 0 && entry.total_ms.load() == 0; }

// Mean milliseconds per item, divided by the workers that shared the level; `samples` is not 0.
std::uint64_t costOf(const score& entry, std::uint64_t samples) noexcept {
  const std::uint64_t level = entry.level.load();
  return level == 0 ? std::numeric_limits<std::uint64_t>::max() : entry.total_ms.load() / samples / level;
}

std::uint64_t bestIndex(const std::vector<score>& scores) noexcept {
  std::uint64_t best = 0;
  std::uint64_t bestCost = std::numeric_limits<std::uint64_t>::max();
  bool found = false;
  for (std::uint64_t i = 0; i < scores.size(); ++i) {
    const std::uint64_t samples = scores[i].samples.load();
    if (samples == 0) continue;
    const std::uint64_t cost = costOf(scores[i], samples);
    if (!found || cost < bestCost) {
      best = i;
      bestCost = cost;
      found = true;
    }
  }
  return best;
}

std::uint64_t highestMeasured(const std::vector<score>& scores) noexcept {
  for (std::uint64_t i = scores.size(); i > 0; --i) {
    if (!isEmpty(scores[i - 1])) return i - 1;
  }
  return 0;
}

// One worker fewer, never below 2; `active` is at least 2.
std::uint64_t shrunk(std::uint64_t active, std::uint64_t threadCount) noexcept {
  return std::min(std::max<std::uint64_t>(active - 2, 1), threadCount - 1) + 1;
}

}  // namespace

const score& score::invalid_score() noexcept {
  static const score invalid(0, std::numeric_limits<std::uint64_t>::max(), 0);
  return invalid;
}

const score& scoreAt(const std::vector<score>& scores, std::uint64_t index) noexcept {
  return index == 0 || index >= scores.size() ? score::invalid_score() : scores[index];
}

bool recordSample(std::vector<score>& scores, std::uint64_t level, std::uint64_t milliseconds) noexcept {
  if (level == 0 || level > scores.size()) return false;
  score& entry = scores[level - 1];
  entry.level.store(level);
  const std::uint64_t count = entry.samples.fetch_add(1);
  const std::uint64_t total = entry.total_ms.fetch_add(milliseconds);
  return count > level && (total * 10 / count < milliseconds || milliseconds * 10 < total / count);
}

std::uint64_t proposeLimit(const std::vector<score>& scores, const evaluation_input& input) noexcept {
  const std::uint64_t active = input.active;
  if (input.itemCount < input.nextItem + active || active != input.limit || active == 0) return input.limit;
  const score& current = scoreAt(scores, active - 1);
  if (isEmpty(current) || current.samples.load() < input.levelBaseline + 2) return input.limit;

  const std::uint64_t currentIndex = active - 1;
  const std::uint64_t best = bestIndex(scores);
  const std::uint64_t last = input.threadCount - 1;
  if (best > currentIndex) return std::min(active, last) + 1;
  if (best < currentIndex) return shrunk(active, input.threadCount);
  if (highestMeasured(scores) == currentIndex && currentIndex < last) {
    return std::min(currentIndex == 0 ? 1 : 2 * currentIndex, last) + 1;
  }
  if (active >= 2 && isEmpty(scoreAt(scores, active - 2))) return shrunk(active, input.threadCount);
  return input.limit;
}

}  // namespace zarn::_zarn_dynamic_work_engine_detail
