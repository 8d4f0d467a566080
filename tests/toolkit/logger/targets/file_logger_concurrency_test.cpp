#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "toolkit/logger/targets/file_logger.h"
#include "toolkit/logger/targets/gzip_logger.h"

namespace {

using bex::file_logging_info;
using bex::target_settings;
using bex::_zarn_logger_detail::logger_pointer;
using namespace bex::test;

#if defined(__SANITIZE_THREAD__)
constexpr int line_count = 500;
#else
constexpr int line_count = 3000;
#endif

// The statistics read a target's record while the logging thread rotates it
// after every line: every snapshot names a file of the target, and the
// counts never go back.
file_logging_info readWhileRotating(const logger_pointer& target, const std::string& prefix) {
  file_logging_info info;
  EXPECT_TRUE(target->init());
  std::atomic<bool> done{false};
  std::thread statistics([&] {
    std::uint64_t lastRotation = 0;
    file_logging_info snapshot;
    while (!done.load(std::memory_order_acquire)) {
      ASSERT_TRUE(target->getFileLoggerInfo(snapshot));
      EXPECT_EQ(std::string(snapshot.file_name.c_str()).compare(0, prefix.size(), prefix), 0);
      EXPECT_GE(snapshot.rotation, lastRotation);
      lastRotation = snapshot.rotation;
    }
  });
  const std::string line = "a line that is over the threshold\n";
  for (int i = 0; i < line_count; ++i) {
    target->log(info_id, line.data(), line.size());
    target->flush();
  }
  done.store(true, std::memory_order_release);
  statistics.join();
  target->shutdown();
  EXPECT_TRUE(target->getFileLoggerInfo(info));
  return info;
}

TEST(FileLoggerConcurrencyTest, StatisticsReadTheRecordWhileTheTargetRotates) {
  temp_directory dir;
  ASSERT_TRUE(dir.ok());
  const std::string prefix = dir.path("f-");
  target_settings settings = settingsOf({{"Level", "info"}, {"RotationThreshold", "0"}});
  settings.emplace("FileName", (prefix + "%n.log").c_str());
  // Over a threshold of 0 every line starts a file.
  EXPECT_EQ(readWhileRotating(bex::file_logger::factory(settings), prefix).rotation, std::uint64_t(line_count));
}

TEST(FileLoggerConcurrencyTest, StatisticsReadTheGzipRecordWhileTheTargetRotates) {
  temp_directory dir;
  ASSERT_TRUE(dir.ok());
  const std::string prefix = dir.path("g-");
  target_settings settings = settingsOf({{"Level", "info"}, {"RotationThreshold", "0"}});
  settings.emplace("FileName", (prefix + "%n.log.gz").c_str());
  // The compressed count lags a flush behind: every second line starts a file.
  EXPECT_EQ(readWhileRotating(bex::gzip_logger::factory(settings), prefix).rotation, std::uint64_t(line_count / 2));
}

}  // namespace
