// Lookups on the filled registry from many threads at once: each thread
// compiles and matches its own patterns and shares the registry's texts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/error_manager.h"
#include "toolkit/errors/errors.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;
using bex::error_manager;
using zarn::zarn_string;

TEST(ErrorManagerConcurrencyTest, ReadersSeeTheSameRegistry) {
  const char* const patterns[] = {".", "^1", "00-", "-0005$", "^2C-00[12]"};
  std::vector<std::size_t> expected;
  for (const char* pattern : patterns) {
    bex::error_set ids;
    error_manager::findErrors(zarn_string(pattern), ids);
    expected.push_back(ids.size());
  }
  const std::string assertion = error_manager::errorInfo(bex::errors::E000056).description.c_str();

  constexpr unsigned threads = 8;
  constexpr unsigned rounds = 20;
  std::atomic<unsigned> mismatches{0};
  std::vector<std::thread> readers;
  for (unsigned t = 0; t < threads; ++t) {
    readers.emplace_back([&, t] {
      for (unsigned round = 0; round < rounds; ++round) {
        const std::size_t which = (t + round) % std::size(patterns);
        bex::error_set ids;
        error_manager::findErrors(zarn_string(patterns[which]), ids);
        bex::error_map map;
        error_manager::findErrors(zarn_string(patterns[which]), map);
        error_id found;
        const bool known = error_manager::findError(zarn_string("00-0056"), found);
        if (ids.size() != expected[which] || map.size() != expected[which] || !known ||
            assertion != error_manager::errorInfo(found).description.c_str()) {
          mismatches.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mismatches.load(), 0u);
}

}  // namespace
