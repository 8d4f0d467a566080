// Many threads logging through the queue and the logging thread at once, while
// the logger starts, flushes and reports its targets.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/logger/logger_test_fixture.h"
#include "tests/toolkit/logger/recording_target.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"

namespace {

using bex::zarn_logger;
using bex::test::recording_target;

class ZarnLoggerConcurrencyTest : public bex::test::logger_fixture {};

// Every record arrives exactly once, each thread's in the order it logged
// them and under its own log id; the logging thread starts while they log.
TEST_F(ZarnLoggerConcurrencyTest, NothingIsLostAndEachThreadKeepsItsOrder) {
  constexpr unsigned threads = 16;
  constexpr unsigned long messages = 4000;
  recording_target& target = addMemoryTarget({{"Level", "info"}});

  std::atomic<unsigned> ready{0};
  std::atomic<bool> done{false};
  std::vector<std::uint64_t> logIds(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([t, &logIds, &ready] {
      logIds[t] = zarn_logger::threadLogId();
      ready.fetch_add(1);
      const std::string name = "worker" + std::to_string(t);
      for (unsigned long i = 0; i < messages; ++i) {
        zarn_logger::log(bex::errors::E240005(name, i));
        if (i % 1000 == 999) zarn_logger::flush(1);
      }
    });
  }
  std::thread reader([&done] {
    while (!done.load()) {
      bex::worklist<bex::file_logging_info> files;
      bex::worklist<bex::console_logging_info> consoles;
      bex::worklist<bex::syslog_logging_info> syslogs;
      zarn_logger::getLoggersInfo(files, consoles, syslogs);
      ASSERT_EQ(consoles.size(), 1u);
      std::this_thread::yield();
    }
  });
  while (ready.load() < threads / 2) std::this_thread::yield();
  ASSERT_TRUE(zarn_logger::start());
  for (auto& worker : workers) worker.join();
  done = true;
  reader.join();
  zarn_logger::flush();

  const std::string prefix = "info: 24-0005 Register thread with thread monitor: worker";
  std::map<unsigned, unsigned long> next;
  std::size_t enlisted = 0;
  for (const auto& line : target.lines()) {
    if (line.id == bex::errors::E000027) {
      ++enlisted;
      continue;
    }
    const bex::test::parsed_line parsed = bex::test::parseLogLine(line.text);
    ASSERT_TRUE(parsed.ok && parsed.rest.compare(0, prefix.size(), prefix) == 0) << line.text;
    std::size_t end = 0;
    const unsigned worker = unsigned(std::stoul(parsed.rest.substr(prefix.size()), &end));
    ASSERT_LT(worker, threads);
    const std::string tail = parsed.rest.substr(prefix.size() + end);
    ASSERT_EQ(tail, " with " + std::to_string(next[worker]++) + " second check.\n") << "worker" << worker;
    EXPECT_EQ(parsed.threadLogId, logIds[worker]);
  }
  EXPECT_EQ(enlisted, threads);
  ASSERT_EQ(next.size(), threads);
  for (const auto& [worker, count] : next) EXPECT_EQ(count, messages) << "worker" << worker;
}

// Threads keep logging while the logger shuts down: what was logged before
// shutdown is written, what came after waits for terminate, and nothing
// breaks.
TEST_F(ZarnLoggerConcurrencyTest, LoggingWhileTheLoggerShutsDown) {
  constexpr unsigned threads = 4;
  recording_target& target = addMemoryTarget({{"Level", "info"}});
  ASSERT_TRUE(zarn_logger::start());
  std::atomic<bool> stop{false};
  std::atomic<unsigned long> logged{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      while (!stop.load()) {
        zarn_logger::log(bex::errors::E240006(zarn::zarn_string("busy")));
        logged.fetch_add(1);
      }
    });
  }
  while (logged.load() < 2000) std::this_thread::yield();
  zarn_logger::shutdown();
  const std::size_t written = target.count("De-register thread with thread monitor: busy\n");
  stop = true;
  for (auto& worker : workers) worker.join();
  EXPECT_GE(written, 2000u);
  EXPECT_LE(written, logged.load());
  EXPECT_EQ(target.shutdowns.load(), 1);
}

}  // namespace
