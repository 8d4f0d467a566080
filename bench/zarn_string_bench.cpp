// Copying the shared string against copying a shared_ptr<std::string> (both one atomic increment and,
// with the destruction, one atomic decrement), alone and with 8 threads sharing one string; and the
// decimal digits of fast_itoa::ltoa against std::to_chars.

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/zarn_string.h"

namespace {

// libstdc++ counts shared_ptr owners with plain instructions until the process starts its first thread.
// The server always runs many threads, so the baseline is measured in that mode.
const bool processIsMultiThreaded = [] {
  std::thread([] {}).join();
  return true;
}();

const char* const sampleText = "orders/region/europe/desk/42";

const zarn::zarn_string& sharedString() {
  static const zarn::zarn_string text(sampleText);
  return text;
}

const std::shared_ptr<std::string>& sharedPointer() {
  static const auto text = std::make_shared<std::string>(sampleText);
  return text;
}

// Copy and destroy in one step: the common life of a string passed by value.
template <typename T>
void copyAndDestroy(benchmark::State& state, const T& source) {
  for (auto _ : state) {
    T copy(source);
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ZarnStringCopyDestroy(benchmark::State& state) { copyAndDestroy(state, sharedString()); }
void BM_SharedPtrStringCopyDestroy(benchmark::State& state) { copyAndDestroy(state, sharedPointer()); }

// Copies alone: a batch of copies is made with the timer running and destroyed with it stopped.
template <typename T>
void copyOnly(benchmark::State& state, const T& source) {
  constexpr std::size_t batch = 1024;
  alignas(T) static thread_local unsigned char storage[batch * sizeof(T)];
  T* slots = reinterpret_cast<T*>(storage);
  for (auto _ : state) {
    for (std::size_t i = 0; i < batch; ++i) new (slots + i) T(source);
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (std::size_t i = 0; i < batch; ++i) slots[i].~T();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

void BM_ZarnStringCopy(benchmark::State& state) { copyOnly(state, sharedString()); }
void BM_SharedPtrStringCopy(benchmark::State& state) { copyOnly(state, sharedPointer()); }

BENCHMARK(BM_ZarnStringCopyDestroy);
BENCHMARK(BM_SharedPtrStringCopyDestroy);
BENCHMARK(BM_ZarnStringCopy);
BENCHMARK(BM_SharedPtrStringCopy);
BENCHMARK(BM_ZarnStringCopyDestroy)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedPtrStringCopyDestroy)->Threads(8)->UseRealTime();

// Values of 1 to 20 digits, mixed.
const std::vector<uint64_t>& mixedValues() {
  static const std::vector<uint64_t> values = [] {
    std::mt19937_64 random(7);
    std::vector<uint64_t> result(4096);
    for (auto& value : result) value = random() >> (random() % 64);
    return result;
  }();
  return values;
}

// Values of exactly `digits` digits.
std::vector<uint64_t> valuesOfDigits(int digits) {
  uint64_t low = 1;
  for (int i = 1; i < digits; ++i) low *= 10;
  const uint64_t high = digits == 20 ? UINT64_MAX : low * 10 - 1;
  std::mt19937_64 random(static_cast<uint64_t>(digits));
  std::uniform_int_distribution<uint64_t> pick(digits == 1 ? 0 : low, high);
  std::vector<uint64_t> result(4096);
  for (auto& value : result) value = pick(random);
  return result;
}

template <typename Convert>
void convertAll(benchmark::State& state, const std::vector<uint64_t>& values, Convert convert) {
  std::array<char, 32> buffer;
  for (auto _ : state) {
    for (const uint64_t value : values) {
      benchmark::DoNotOptimize(convert(buffer.data(), value));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

char* fastLtoa(char* out, uint64_t value) { return bex::fast_itoa::ltoa(out, value); }
char* toChars(char* out, uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

void BM_FastLtoaMixed(benchmark::State& state) { convertAll(state, mixedValues(), fastLtoa); }
void BM_ToCharsMixed(benchmark::State& state) { convertAll(state, mixedValues(), toChars); }
void BM_FastLtoaDigits(benchmark::State& state) {
  convertAll(state, valuesOfDigits(static_cast<int>(state.range(0))), fastLtoa);
}
void BM_ToCharsDigits(benchmark::State& state) {
  convertAll(state, valuesOfDigits(static_cast<int>(state.range(0))), toChars);
}

BENCHMARK(BM_FastLtoaMixed);
BENCHMARK(BM_ToCharsMixed);
BENCHMARK(BM_FastLtoaDigits)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(10)->Arg(16)->Arg(20);
BENCHMARK(BM_ToCharsDigits)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(10)->Arg(16)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
