// Topic matching with bex::regex against the same pattern matched directly with PCRE2 (JIT-compiled,
// match data made once) and against std::regex. Each case runs a mix of subjects: those that match,
// those the literal suffix rejects, and those only the pattern itself rejects.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>
#include <vector>

#include "toolkit/util/pcre2_config.h"
#include "toolkit/util/regex.h"

namespace {

const char kPattern[] = "^orders/[a-z]+/.*/fills$";

std::vector<std::string> subjects(const std::string& tail) {
  std::vector<std::string> result;
  for (int i = 0; i < 64; ++i) {
    result.push_back("orders/desk/region" + std::to_string(i) + "/book" + std::to_string(i * 31) + tail);
  }
  return result;
}

const std::vector<std::string>& hits() {
  static const std::vector<std::string> s = subjects("/fills");
  return s;
}
// Rejected by the suffix alone.
const std::vector<std::string>& suffixMisses() {
  static const std::vector<std::string> s = subjects("/quotes");
  return s;
}
// End in the suffix but fail the pattern: PCRE2 must run.
const std::vector<std::string>& patternMisses() {
  static const std::vector<std::string> s = [] {
    std::vector<std::string> result = subjects("/fills");
    for (auto& subject : result) subject[0] = 'O';
    return result;
  }();
  return s;
}

const std::vector<std::string>& subjectSet(int which) {
  switch (which) {
    case 0:
      return hits();
    case 1:
      return suffixMisses();
    default:
      return patternMisses();
  }
}

const char* setName(int which) {
  switch (which) {
    case 0:
      return "hit";
    case 1:
      return "suffix_miss";
    default:
      return "pattern_miss";
  }
}

void BM_BexRegex(benchmark::State& state) {
  bex::regex pattern;
  pattern._init(kPattern, sizeof kPattern - 1);
  const auto& set = subjectSet(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& subject = set[i++ & 63];
    benchmark::DoNotOptimize(pattern.match(subject.data(), subject.size()));
  }
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  bex::regex::threadTerminate();
}

void BM_Pcre2JitDirect(benchmark::State& state) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), sizeof kPattern - 1, 0, &error, &offset, nullptr);
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* matchData = pcre2_match_data_create_from_pattern(code, nullptr);
  const auto& set = subjectSet(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& subject = set[i++ & 63];
    benchmark::DoNotOptimize(
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, matchData, nullptr));
  }
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  pcre2_match_data_free(matchData);
  pcre2_code_free(code);
}

void BM_StdRegex(benchmark::State& state) {
  const std::regex pattern(kPattern);
  const auto& set = subjectSet(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& subject = set[i++ & 63];
    benchmark::DoNotOptimize(std::regex_search(subject, pattern));
  }
  state.SetLabel(setName(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_BexRegex)->DenseRange(0, 2);
BENCHMARK(BM_Pcre2JitDirect)->DenseRange(0, 2);
BENCHMARK(BM_StdRegex)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
