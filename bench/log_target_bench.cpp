// Lines per second through the file target against fwrite of the same lines to the same kind of file,
// with the flush after every batch of 128 lines that the logging thread makes. The gzip-file target is
// measured alongside for scale. Destination 0 is /dev/null (what the targets themselves cost), 1 a file
// in the temporary directory, started again from empty at 256 MiB (what a log file costs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/targets/file_logger.h"
#include "toolkit/logger/targets/gzip_logger.h"

namespace {

constexpr int kBatch = 128;
constexpr long kFileCap = 256L << 20;
const bex::error_id kInfo(bex::ll_info, 0x24, 5);

// Lines as the logging thread builds them, of a few lengths.
std::vector<std::string> makeLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) {
    std::string line = "2024-03-05T14:03:07.123456-05:00 [3] info: 24-0005 Register thread with thread monitor: ";
    line += "worker-" + std::to_string(i) + " with " + std::to_string(5 + i % 7) + " second check.";
    line.append(std::size_t(i % 5) * 9, '.');
    line += '\n';
    lines.push_back(line);
  }
  return lines;
}

const std::vector<std::string> g_lines = makeLines();

// A scratch directory for the file destinations, removed at exit.
struct scratch_directory {
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_log_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~scratch_directory() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string path;
};

scratch_directory g_scratch;

std::string destination(const benchmark::State& state, const char* name) {
  return state.range(0) == 0 ? std::string("/dev/null") : g_scratch.path + "/" + name;
}

template <class Write, class Flush>
void writeLines(benchmark::State& state, Write&& write, Flush&& flush) {
  std::size_t bytes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      const std::string& line = g_lines[next++ % g_lines.size()];
      write(line);
      bytes += line.size();
    }
    flush();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(std::int64_t(bytes));
}

void BM_Fwrite(benchmark::State& state) {
  const std::string path = destination(state, "fwrite.log");
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    state.SkipWithError("cannot open the destination");
    return;
  }
  writeLines(
      state, [&](const std::string& line) { std::fwrite(line.data(), 1, line.size(), file); },
      [&] {
        std::fflush(file);
        if (std::ftell(file) > kFileCap) file = std::freopen(path.c_str(), "w", file);
      });
  std::fclose(file);
}

// The threshold with a fixed name empties the same file at each rotation, as the baseline does.
template <class Target>
void targetLines(benchmark::State& state, const char* name) {
  const std::string path = destination(state, name);
  bex::target_settings settings{{"FileName", path.c_str()}, {"Level", "info"}};
  if (state.range(0) != 0) {
    settings.emplace("RotationThreshold", "256MB");
    std::filesystem::remove(path);  // start empty, as the baseline's "w" does
  }
  Target target(settings);
  if (!target.init()) {
    state.SkipWithError("cannot open the destination");
    return;
  }
  writeLines(
      state, [&](const std::string& line) { target.log(kInfo, line.data(), line.size()); }, [&] { target.flush(); });
  target.shutdown();
}

void BM_FileTarget(benchmark::State& state) {
  targetLines<bex::_file_logger_detail::file_logger_impl>(state, "file.log");
}

void BM_GzipTarget(benchmark::State& state) {
  targetLines<bex::_gzip_logger_detail::gzip_logger_impl>(state, "gzip.log.gz");
}

BENCHMARK(BM_Fwrite)->Arg(0)->Arg(1);
BENCHMARK(BM_FileTarget)->Arg(0)->Arg(1);
BENCHMARK(BM_GzipTarget)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
