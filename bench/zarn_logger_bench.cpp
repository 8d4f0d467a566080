// The logging call's hot paths against plain baselines measured in the same run:
// - a message that no target writes, with the logger running, against one relaxed load and AND (the
//   least a filter can cost);
// - building a record's text against snprintf of the same text;
// - the shortest double text against snprintf("%.17g") and std::to_chars;
// - a whole accepted logging call into a sink that discards it;
// - lines per second from 1 to 16 calling threads into a file, through the logging thread and the file
//   target, against spdlog's asynchronous logger with its file sink. Each iteration logs a fixed number
//   of lines and ends once all of them are in the file; "caller_ns" is what one call cost the thread
//   that made it.

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// A running logger whose one target writes warnings and above; the message is a developer one.
void BM_FilteredOutLog(benchmark::State& state) {
  bex::zarn_logger::init();
  bex::target_settings settings{{"Protocol", "stderr"}, {"Level", "warning"}};
  bex::zarn_logger::addTarget(settings);
  bex::zarn_logger::start();
  for (auto _ : state) bex::zarn_logger::log(bex::errors::E240004(thread_name));
  bex::zarn_logger::terminate();
}
BENCHMARK(BM_FilteredOutLog);

void BM_Baseline_SnprintfRecord(benchmark::State& state) {
  char text[1024];
  unsigned long seconds = 10;
  for (auto _ : state) {
    benchmark::DoNotOptimize(seconds);
    int length = std::snprintf(text, sizeof text, "Register thread with thread monitor: %s with %lu second check.\n",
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

constexpr long lines_per_iteration = 50000;

// A scratch directory for the log files, removed at exit.
struct scratch_directory {
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_logger_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~scratch_directory() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string path;
};

scratch_directory g_scratch;

// One iteration: `threads` threads share `lines_per_iteration` lines through `logLine`, then `waitUntilWritten`
// returns once every line is in the file. Each caller runs `threadEnd` as it ends, as the server's threads
// do. The file is emptied between iterations, untimed; both loggers append, so they carry on at its new end.
void fileLines(benchmark::State& state, const std::string& path, const std::function<void(unsigned long)>& logLine,
               const std::function<void()>& waitUntilWritten, const std::function<void()>& threadEnd) {
  const int threads = int(state.range(0));
  const long perThread = lines_per_iteration / threads;
  std::atomic<std::int64_t> callerNanoseconds{0};
  for (auto _ : state) {
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
      callers.emplace_back([&] {
        const auto begin = std::chrono::steady_clock::now();
        for (long i = 0; i < perThread; ++i) logLine(static_cast<unsigned long>(i));
        callerNanoseconds.fetch_add(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
        threadEnd();
      });
    }
    for (auto& caller : callers) caller.join();
    waitUntilWritten();
    state.PauseTiming();
    ::truncate(path.c_str(), 0);
    state.ResumeTiming();
  }
  const std::int64_t lines = state.iterations() * perThread * threads;
  state.SetItemsProcessed(lines);
  state.counters["caller_ns"] = double(callerNanoseconds.load()) / double(lines);
}

void BM_FileTargetLines(benchmark::State& state) {
  if (g_scratch.path.empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string path = g_scratch.path + "/zarn.log";
  bex::zarn_logger::init();
  bex::target_settings settings{{"Protocol", "file"}, {"Level", "info"}, {"FileName", path.c_str()}};
  bex::zarn_logger::addTarget(settings);
  bex::zarn_logger::start();
  fileLines(
      state, path, [](unsigned long i) { bex::zarn_logger::log(bex::errors::E240005(thread_name, i)); },
      [] {
        bex::zarn_logger::flush();
        bex::zarn_logger::reap();
      },
      [] { bex::zarn_logger::threadTerminate(); });
  bex::zarn_logger::terminate();
}

// Tells when the asynchronous worker has flushed: it flushes the sinks in order, the file sink first.
class flush_signal final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  std::atomic<bool> flushed{false};

 protected:
  void sink_it_(const spdlog::details::log_msg&) override {}
  void flush_() override { flushed.store(true); }
};

// spdlog's asynchronous logger with its default queue of 8192 messages, one worker thread and callers that
// wait while the queue is full; the line has the same parts as ours.
void BM_Baseline_SpdlogAsyncFileLines(benchmark::State& state) {
  if (g_scratch.path.empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string path = g_scratch.path + "/spdlog.log";
  spdlog::init_thread_pool(8192, 1);
  auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path);
  auto signal = std::make_shared<flush_signal>();
  auto logger = std::make_shared<spdlog::async_logger>("bench", spdlog::sinks_init_list{file, signal},
                                                       spdlog::thread_pool(), spdlog::async_overflow_policy::block);
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%f%z [%t] %l: %v");
  const std::string name(thread_name.c_str());
  fileLines(
      state, path,
      [&](unsigned long i) {
        logger->info("24-0005 Register thread with thread monitor: {} with {} second check.", name, i);
      },
      [&] {
        signal->flushed.store(false);
        logger->flush();
        while (!signal->flushed.load()) std::this_thread::yield();
      },
      [] {});
  logger.reset();
  spdlog::shutdown();
}

BENCHMARK(BM_FileTargetLines)->RangeMultiplier(2)->Range(1, 16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_SpdlogAsyncFileLines)
    ->RangeMultiplier(2)
    ->Range(1, 16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
