#include "toolkit/memory/memory_cache_report.h"

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/unit_parsers.h"

namespace bex::memory::memory_cache_report {

namespace {

using string_utils::sizeAsString;

// Every figure of a line but the names, derived as the reports define them.
struct line_figures {
  explicit line_figures(const per_thread_memory_cache_stats& s)
      : hitRate(double(s.hitCount) * 100 / double(s.getCount)),
        activeCount(s.getCount - s.putCount),
        cachedCount(s.allocationCount - s.evictionCount),
        byteText(sizeAsString(s.byteCount)),
        overflowGetByteText(sizeAsString(s.overflowGetByteCount)),
        overflowPutByteText(sizeAsString(s.overflowPutByteCount)),
        overflowByteText(sizeAsString(s.overflowGetByteCount - s.overflowPutByteCount)) {}

  double hitRate;
  std::uint64_t activeCount;
  std::uint64_t cachedCount;
  zarn::zarn_string byteText;
  zarn::zarn_string overflowGetByteText;
  zarn::zarn_string overflowPutByteText;
  zarn::zarn_string overflowByteText;
};

// A cache or total that never served a get has no rate to speak of: it reads as fully efficient, and
// its byte figures stay plain numbers.
constexpr double kIdleHitRate = 100;
constexpr std::uint64_t kZero = 0;

}  // namespace

void logCacheLine(const zarn::zarn_string& cacheType, const zarn::zarn_string& threadName,
                  const per_thread_memory_cache_stats& figures) {
  if (!zarn_logger::willLog(errors::E280003)) {
    return;
  }
  if (figures.getCount == 0) {
    zarn_logger::log(errors::E280003(cacheType, threadName, kIdleHitRate, kZero, kZero, kZero, kZero, kZero, kZero,
                                     kZero, kZero, kZero, kZero, kZero, kZero));
    return;
  }
  const line_figures line(figures);
  zarn_logger::log(errors::E280003(cacheType, threadName, line.hitRate, figures.hitCount, figures.getCount,
                                   figures.putCount, line.activeCount, figures.evictionCount, line.cachedCount,
                                   line.byteText, figures.overflowGetCount, figures.overflowPutCount,
                                   line.overflowGetByteText, line.overflowPutByteText, line.overflowByteText));
}

void logAggregateLine(const zarn::zarn_string& cacheType, const per_thread_memory_cache_stats& totals) {
  if (!zarn_logger::willLog(errors::E280004)) {
    return;
  }
  if (totals.getCount == 0) {
    zarn_logger::log(errors::E280004(cacheType, kIdleHitRate, kZero, kZero, kZero, kZero, kZero, kZero, kZero, kZero,
                                     kZero, kZero, kZero, kZero));
    return;
  }
  const line_figures line(totals);
  zarn_logger::log(errors::E280004(cacheType, line.hitRate, totals.hitCount, totals.getCount, totals.putCount,
                                   line.activeCount, totals.evictionCount, line.cachedCount, line.byteText,
                                   totals.overflowGetCount, totals.overflowPutCount, line.overflowGetByteText,
                                   line.overflowPutByteText, line.overflowByteText));
}

void logRequestSummary(const zarn::zarn_string& cacheType, std::uint64_t threadCount, std::uint64_t byteCount) {
  if (!zarn_logger::willLog(errors::E280005)) {
    return;
  }
  zarn_logger::log(errors::E280005(cacheType, threadCount, sizeAsString(byteCount)));
}

}  // namespace bex::memory::memory_cache_report
