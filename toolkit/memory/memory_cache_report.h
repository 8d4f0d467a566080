#pragma once

#include <cstdint>

#include "toolkit/memory/per_thread_memory_cache_manager_stats.h"
#include "toolkit/util/zarn_string.h"

// The log lines of the memory-cache efficiency reports, written by the per-thread cache managers. Each
// function writes one catalogue message at level "stats" and formats nothing when that level is off.
// Byte figures are friendly size texts ("1KB"), counts decimal, the hit rate the shortest double.
namespace bex::memory::memory_cache_report {

// 28-0003: one cache, `figures` being its counters. With no get yet it writes the zero line: hit rate 100
// and every figure a plain 0.
void logCacheLine(const zarn::zarn_string& cacheType, const zarn::zarn_string& threadName,
                  const per_thread_memory_cache_stats& figures);

// 28-0004: the totals of a cache type, with the same zero line when they count no get.
void logAggregateLine(const zarn::zarn_string& cacheType, const per_thread_memory_cache_stats& totals);

// 28-0005: the summary of a report on request: how many caches served a get and what all of them hold.
void logRequestSummary(const zarn::zarn_string& cacheType, std::uint64_t threadCount, std::uint64_t byteCount);

}  // namespace bex::memory::memory_cache_report
