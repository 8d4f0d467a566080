// The timestamp texts against gmtime_r + snprintf of the same form, and the current and transaction time
// against a bare clock_gettime(CLOCK_REALTIME) through the vDSO.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <time.h>

#include <cstdint>
#include <cstdio>

#include "toolkit/util/iso_timestamp.h"
#include "toolkit/util/time_value.h"
#include "zarn/core/zarn_iso_timestamp.h"

// The library function itself, past the link-time wrapper.
extern "C" int __real_clock_gettime(clockid_t clock, timespec* time);

namespace {

using bex::time_value::microseconds_per_second;

const std::int64_t kStart = bex::time_value::fromUnix(1709210096, 0);

// Successive values 7 microseconds apart: a new second every 142,858 calls, as on a busy publisher.
// With `step` of a second and more, every call is in a new second.
struct value_sequence {
  explicit value_sequence(std::int64_t step) : step(step) {}
  std::int64_t next() { return value += step; }
  std::int64_t value = kStart;
  std::int64_t step;
};

struct initialised_component {
  initialised_component() { zarn::zarn_iso_timestamp::init(); }
};
const initialised_component g_component;

int snprintfBasic(char* buffer, std::size_t size, std::int64_t value) {
  const time_t seconds = value / microseconds_per_second - bex::time_value::unix_epoch_seconds;
  tm fields;
  ::gmtime_r(&seconds, &fields);
  return std::snprintf(buffer, size, "%04d%02d%02dT%02d%02d%02d.%06dZ", fields.tm_year + 1900, fields.tm_mon + 1,
                       fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                       static_cast<int>(value % microseconds_per_second));
}

int snprintfSendingTime(char* buffer, std::size_t size, std::int64_t value) {
  const time_t seconds = value / microseconds_per_second - bex::time_value::unix_epoch_seconds;
  tm fields;
  ::gmtime_r(&seconds, &fields);
  return std::snprintf(buffer, size, "%04d%02d%02d-%02d:%02d:%02d.%03d", fields.tm_year + 1900, fields.tm_mon + 1,
                       fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                       static_cast<int>(value % microseconds_per_second / 1000));
}

template <typename Writer>
void runWriter(benchmark::State& state, Writer write) {
  value_sequence values(state.range(0));
  char buffer[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(buffer, sizeof buffer, values.next()));
    benchmark::ClobberMemory();
  }
}

void BM_Baseline_GmtimeSnprintf_Basic(benchmark::State& state) { runWriter(state, snprintfBasic); }
void BM_ZarnSerialize(benchmark::State& state) { runWriter(state, zarn::zarn_iso_timestamp::serialize); }
void BM_BexSerialize(benchmark::State& state) { runWriter(state, bex::iso_timestamp::serialize); }
void BM_Baseline_GmtimeSnprintf_SendingTime(benchmark::State& state) { runWriter(state, snprintfSendingTime); }
void BM_ZarnSerializeSendingTime(benchmark::State& state) {
  runWriter(state, zarn::zarn_iso_timestamp::serializeSendingTime);
}
void BM_BexSerializeSendingTime(benchmark::State& state) { runWriter(state, bex::iso_timestamp::serializeSendingTime); }

// Arguments: 7 microseconds between values (the cached second), then a second and 7 microseconds (every call
// converts a new second).
#define TIMESTAMP_WRITER(name) BENCHMARK(name)->Arg(7)->Arg(1000007)
TIMESTAMP_WRITER(BM_Baseline_GmtimeSnprintf_Basic);
TIMESTAMP_WRITER(BM_ZarnSerialize);
TIMESTAMP_WRITER(BM_BexSerialize);
TIMESTAMP_WRITER(BM_Baseline_GmtimeSnprintf_SendingTime);
TIMESTAMP_WRITER(BM_ZarnSerializeSendingTime);
TIMESTAMP_WRITER(BM_BexSerializeSendingTime);

void BM_Baseline_LocaltimeSnprintf_LogStamp(benchmark::State& state) {
  timeval time{1709210096, 0};
  char buffer[64];
  for (auto _ : state) {
    time.tv_usec = (time.tv_usec + 7) % 1000000;
    tm fields;
    ::localtime_r(&time.tv_sec, &fields);
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d",
                                           fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                           fields.tm_min, fields.tm_sec, static_cast<int>(time.tv_usec)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline_LocaltimeSnprintf_LogStamp);

void BM_BexLogStamp(benchmark::State& state) {
  timeval time{1709210096, 0};
  char buffer[64];
  for (auto _ : state) {
    time.tv_usec = (time.tv_usec + 7) % 1000000;
    benchmark::DoNotOptimize(bex::iso_timestamp::serialize_utc_with_offset(buffer, sizeof buffer, time));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BexLogStamp);

void BM_Baseline_ClockGettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec time;
    benchmark::DoNotOptimize(__real_clock_gettime(CLOCK_REALTIME, &time));
    benchmark::DoNotOptimize(time);
  }
}
BENCHMARK(BM_Baseline_ClockGettime)->ThreadRange(1, 8);

void BM_Now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zarn::zarn_iso_timestamp::now());
}
BENCHMARK(BM_Now)->ThreadRange(1, 8);

// Every thread moves the one last-transaction word: at 8 threads this measures the cache line's bouncing.
void BM_TxNow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zarn::zarn_iso_timestamp::txNow());
}
BENCHMARK(BM_TxNow)->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
