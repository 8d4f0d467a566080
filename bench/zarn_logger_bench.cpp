// The logging call's hot paths against plain baselines measured in the same run:
// - a filtered-out message against one relaxed load and AND (the least a filter can cost);
// - building a record's text against snprintf of the same text;
// - the shortest double text against snprintf("%.17g") and std::to_chars;
// - a whole accepted logging call into a sink that discards it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/log_sink.h"
#include "toolkit/logger/log_stream.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace {

const zarn::zarn_string thread_name("transport worker 12");

class discarding_sink final : public bex::log_sink {
public:
    void write(const bex::error_id&, const char* text, std::size_t length) override {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(length);
    }
};

void BM_Baseline_MaskTest(benchmark::State& state) {
    std::atomic<std::uint32_t> mask{bex::ll_warning};
    std::uint8_t level = bex::ll_developer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(level);
        bool wanted = (level & mask.load(std::memory_order_relaxed)) != 0;
        benchmark::DoNotOptimize(wanted);
    }
}
BENCHMARK(BM_Baseline_MaskTest);

void BM_FilteredOutLog(benchmark::State& state) {
    bex::zarn_logger::init();
    bex::zarn_logger::setMinimumLevel(bex::ll_warning);
    for (auto _ : state) bex::zarn_logger::log(bex::errors::E240004(thread_name));
    bex::zarn_logger::terminate();
}
BENCHMARK(BM_FilteredOutLog);

void BM_Baseline_SnprintfRecord(benchmark::State& state) {
    char text[1024];
    unsigned long seconds = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seconds);
        int length = std::snprintf(text, sizeof text,
                                   "Register thread with thread monitor: %s with %lu second check.\n",
                                   thread_name.c_str(), seconds);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_SnprintfRecord);

void BM_ImbueRecord(benchmark::State& state) {
    unsigned long seconds = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seconds);
        bex::log_stream stream(1024);
        bex::errors::E240005(thread_name, seconds).imbue(stream);
        stream.append("\n", 1);
        benchmark::DoNotOptimize(stream.buffer().data());
    }
}
BENCHMARK(BM_ImbueRecord);

void BM_Baseline_SnprintfDouble(benchmark::State& state) {
    char text[32];
    double value = 123456.789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.17g", value));
    }
}
BENCHMARK(BM_Baseline_SnprintfDouble);

void BM_Baseline_ToCharsDouble(benchmark::State& state) {
    char text[32];
    double value = 123456.789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(std::to_chars(text, text + sizeof text, value).ptr);
    }
}
BENCHMARK(BM_Baseline_ToCharsDouble);

void BM_AppendDouble(benchmark::State& state) {
    bex::log_stream_buffer buffer;
    buffer.reserve(1024);
    double value = 123456.789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        buffer.clear();
        buffer.append_intrinsic<double>(value);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_AppendDouble);

void BM_AcceptedLogToDiscardingSink(benchmark::State& state) {
    discarding_sink sink;
    bex::zarn_logger::init();
    bex::log_sink* previous = bex::zarn_logger::setTestSink(&sink);
    unsigned long seconds = 10;
    for (auto _ : state) bex::zarn_logger::log(bex::errors::E240005(thread_name, seconds));
    bex::zarn_logger::setTestSink(previous);
    bex::zarn_logger::terminate();
}
BENCHMARK(BM_AcceptedLogToDiscardingSink);

}  // namespace

BENCHMARK_MAIN();
