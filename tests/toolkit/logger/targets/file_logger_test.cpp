#include "toolkit/logger/targets/file_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "tests/toolkit/util/scoped_time_zone.h"

namespace {

using bex::file_logging_info;
using bex::target_settings;
using bex::_file_logger_detail::file_logger_impl;
using bex::_file_logger_detail::file_stream_calls;
using bex::_file_logger_detail::file_target_clock;
using namespace bex::test;

// The clocks and the disk as the tests set them.
std::time_t g_wall = 1709647387;  // 2024-03-05T14:03:07 UTC
std::int64_t g_monotonic = 1000;
bool g_diskFull = false;
int g_flushError = 0;
std::uint64_t g_freeSpace = 0;
std::vector<std::string> g_freeSpaceAsked;

const file_target_clock test_clock{[] { return g_wall; }, [] { return g_monotonic; }};

const file_stream_calls test_calls{
    [](const void* data, std::size_t size, std::size_t count, std::FILE* stream) -> std::size_t {
      if (g_diskFull) {
        errno = ENOSPC;
        return 0;
      }
      return std::fwrite(data, size, count, stream);
    },
    [](std::FILE* stream) {
      if (g_flushError != 0) {
        errno = std::exchange(g_flushError, 0);
        return EOF;
      }
      return std::fflush(stream);
    },
    [](std::FILE* stream) { return g_diskFull ? 1 : std::ferror(stream); },
    [](const zarn::zarn_string& path) {
      g_freeSpaceAsked.emplace_back(path.c_str());
      return g_freeSpace;
    },
};

class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.ok());
    g_wall = 1709647387;
    g_monotonic = 1000;
    g_diskFull = false;
    g_flushError = 0;
    g_freeSpace = 0;
    g_freeSpaceAsked.clear();
  }

  // A file target writing under the test directory, every level enabled.
  std::unique_ptr<file_logger_impl> target(const std::string& fileName, const char* threshold = nullptr) {
    target_settings settings = settingsOf({{"FileName", fileName.c_str()}, {"Level", "developer"}});
    if (threshold != nullptr) settings.emplace("RotationThreshold", threshold);
    return std::make_unique<file_logger_impl>(settings, test_clock, test_calls);
  }

  static void write(file_logger_impl& target, const std::string& line) {
    target.log(info_id, line.data(), line.size());
    target.flush();
  }

  static file_logging_info infoOf(file_logger_impl& target) {
    file_logging_info info;
    EXPECT_TRUE(target.getFileLoggerInfo(info));
    return info;
  }

  std::string path(const std::string& relative) const { return _dir.path(relative); }

  bex::testing::scoped_time_zone _utc{"UTC0"};
  temp_directory _dir;
};

TEST_F(FileLoggerTest, FactoryDefaultsAndTheFirstFile) {
  target_settings none = settingsOf({});
  file_logging_info info;
  ASSERT_TRUE(bex::file_logger::factory(none)->getFileLoggerInfo(info));
  EXPECT_STREQ(info.file_name_mask.c_str(), "%Y-%m-%dT%H:%M:%S.log");
  EXPECT_EQ(info.rotation_threshold, ~std::uint64_t(0));
  EXPECT_EQ(info.rotation, 0u);
  EXPECT_STREQ(info.file_name.c_str(), "");

  target_settings sized = settingsOf({{"RotationThreshold", "10MB"}});
  ASSERT_TRUE(bex::file_logger::factory(sized)->getFileLoggerInfo(info));
  EXPECT_STREQ(info.file_name_mask.c_str(), "%Y-%m-%dT%H:%M:%S-%n.log");
  EXPECT_EQ(info.rotation_threshold, 10485760u);

  auto logger = target(path("%Y-%m-%dT%H:%M:%S-%n.log"), "10MB");
  ASSERT_TRUE(logger->init());
  write(*logger, "first\n");
  info = infoOf(*logger);
  EXPECT_EQ(info.file_name, path("2024-03-05T14:03:07-00000.log"));
  EXPECT_EQ(info.rotation, 1u);
  EXPECT_EQ(info.bytes_written, 6u);
  logger->shutdown();
  EXPECT_EQ(readFile(path("2024-03-05T14:03:07-00000.log")), "first\n");
  EXPECT_EQ(infoOf(*logger).bytes_written, 0u);
}

TEST_F(FileLoggerTest, RotatesOnSizeAfterTheLineThatCrossesTheThreshold) {
  auto logger = target(path("%n.log"), "10");
  ASSERT_TRUE(logger->init());
  for (const char* line : {"line1\n", "line2\n", "line3\n", "line4\n", "line5\n"}) write(*logger, line);
  logger->shutdown();
  // 6 bytes fit; the second line crosses 10 and stays; the third moves on.
  EXPECT_EQ(readFile(path("00000.log")), "line1\nline2\n");
  EXPECT_EQ(readFile(path("00001.log")), "line3\nline4\n");
  EXPECT_EQ(readFile(path("00002.log")), "line5\n");
  EXPECT_FALSE(std::filesystem::exists(path("00003.log")));
}

TEST_F(FileLoggerTest, AThresholdOfZeroPutsEveryLineInItsOwnFile) {
  auto logger = target(path("%n.log"), "0");
  ASSERT_TRUE(logger->init());
  for (const char* line : {"a\n", "b\n", "c\n"}) write(*logger, line);
  logger->shutdown();
  EXPECT_EQ(readFile(path("00000.log")), "a\n");
  EXPECT_EQ(readFile(path("00001.log")), "b\n");
  EXPECT_EQ(readFile(path("00002.log")), "c\n");
}

TEST_F(FileLoggerTest, AnExistingFileIsAppendedToAndCounted) {
  writeFile(path("server.log"), "earlier run\n");
  auto logger = target(path("server.log"), "100");
  ASSERT_TRUE(logger->init());
  EXPECT_EQ(infoOf(*logger).bytes_written, 12u);
  write(*logger, "this run\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("server.log")), "earlier run\nthis run\n");
}

TEST_F(FileLoggerTest, AFileAlreadyOverTheThresholdRotatesAtTheFirstLine) {
  // Without time fields or "%n" the same name comes back: the file is emptied.
  writeFile(path("server.log"), "an earlier run over the threshold\n");
  auto logger = target(path("server.log"), "10");
  ASSERT_TRUE(logger->init());
  write(*logger, "first line\n");
  write(*logger, "second\n");  // 11 bytes > 10: rotates onto the same name again
  logger->shutdown();
  EXPECT_EQ(readFile(path("server.log")), "second\n");
  EXPECT_EQ(infoOf(*logger).rotation, 3u);
}

TEST_F(FileLoggerTest, RotationRequestsFollowTheClock) {
  auto logger = target(path("%H%M%S.log"));
  ASSERT_TRUE(logger->init());
  write(*logger, "before\n");

  logger->rotate();  // the same second: the file is emptied
  write(*logger, "same second\n");
  EXPECT_EQ(readFile(path("140307.log")), "same second\n");

  g_wall += 1;
  logger->rotate();  // a new second: a new file, the old one stays
  write(*logger, "next second\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("140307.log")), "same second\n");
  EXPECT_EQ(readFile(path("140308.log")), "next second\n");
  EXPECT_EQ(infoOf(*logger).file_name, path("140308.log"));
  EXPECT_EQ(infoOf(*logger).rotation, 3u);
}

TEST_F(FileLoggerTest, MissingDirectoriesAreCreated) {
  auto logger = target(path("a/b/%Y/%n.log"));
  ASSERT_TRUE(logger->init());
  write(*logger, "deep\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("a/b/2024/00000.log")), "deep\n");
}

TEST_F(FileLoggerTest, AFirstFileThatCannotBeOpenedIsReported) {
  writeFile(path("plain"), "a file, not a directory\n");
  auto logger = target(path("plain/%n.log"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(logger->init());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: log file [" + path("plain/00000.log") + "] could not be opened: Not a directory.\n\n");
  EXPECT_EQ(infoOf(*logger).rotation, 1u);
  EXPECT_STREQ(infoOf(*logger).file_name.c_str(), "");

  const std::string unopenable = path("plain/x.log");
  target_settings settings = settingsOf({{"FileName", unopenable.c_str()}, {"Level", "info"}});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(bex::file_logger::factory(settings)->init());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not be opened"), std::string::npos);
}

TEST_F(FileLoggerTest, ARotationThatCannotOpenKeepsTheCurrentFileWithoutSpinning) {
  writeFile(path("00001"), "blocks directory 00001\n");
  auto logger = target(path("%n/x.log"), "0");
  ASSERT_TRUE(logger->init());
  write(*logger, "one\n");

  ::testing::internal::CaptureStderr();
  write(*logger, "two\n");    // the rotation to 00001/x.log fails: the line stays in the current file
  write(*logger, "three\n");  // within the retry pause: no attempt at all
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, "Warning: log file [" + path("00001/x.log") + "] could not be opened: Not a directory; " +
                          "still writing to [" + path("00000/x.log") + "].\n\n");
  EXPECT_EQ(infoOf(*logger).rotation, 2u);

  g_monotonic += file_logger_impl::open_retry_seconds;
  write(*logger, "four\n");  // the next attempt uses the next number
  logger->shutdown();
  EXPECT_EQ(readFile(path("00000/x.log")), "one\ntwo\nthree\n");
  EXPECT_EQ(readFile(path("00002/x.log")), "four\n");
}

TEST_F(FileLoggerTest, AFailedReopenLeavesNoFileAndDropsLinesUntilOneOpens) {
  auto logger = target(path("fixed.log"), "0");
  ASSERT_TRUE(logger->init());
  write(*logger, "kept\n");
  std::filesystem::remove(path("fixed.log"));
  std::filesystem::create_directory(path("fixed.log"));  // the emptying reopen will fail

  ::testing::internal::CaptureStderr();
  write(*logger, "dropped\n");
  write(*logger, "dropped too\n");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not be opened: Is a directory.\n\n"),
            std::string::npos);
  EXPECT_EQ(infoOf(*logger).bytes_written, 0u);
  logger->rotate();  // a request tries at once, and fails again
  logger->flush();   // nothing to flush

  std::filesystem::remove(path("fixed.log"));
  g_monotonic += file_logger_impl::open_retry_seconds;
  write(*logger, "back\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("fixed.log")), "back\n");
}

TEST_F(FileLoggerTest, AFullDiskPausesWritingUntilThereIsRoom) {
  auto logger = target(path("full.log"));
  ASSERT_TRUE(logger->init());
  write(*logger, "before\n");

  g_diskFull = true;
  write(*logger, "fills the disk\n");  // a short write with ENOSPC: paused from now (1000)
  g_diskFull = false;
  EXPECT_EQ(infoOf(*logger).bytes_written, 7u);

  const std::string line = "while full\n";  // 11 bytes
  g_monotonic = 1005;
  write(*logger, line);  // 5 seconds have not passed: dropped without asking
  EXPECT_TRUE(g_freeSpaceAsked.empty());

  g_monotonic = 1006;
  g_freeSpace = 0;
  write(*logger, line);  // asked: no room; the pause starts again
  g_monotonic = 1011;
  write(*logger, line);  // within the new pause
  g_monotonic = 1012;
  g_freeSpace = 11;
  write(*logger, line);  // room for exactly the line is not enough
  EXPECT_EQ(g_freeSpaceAsked, (std::vector<std::string>{path("full.log"), path("full.log")}));

  g_monotonic = 1018;
  g_freeSpace = 1 << 20;
  write(*logger, "after\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("full.log")), "before\nafter\n");
}

TEST_F(FileLoggerTest, AFullDiskFoundByAFlushPausesWritingToo) {
  auto logger = target(path("full.log"));
  ASSERT_TRUE(logger->init());
  logger->log(info_id, "buffered\n", 9);
  g_flushError = ENOSPC;
  logger->flush();
  write(*logger, "dropped\n");
  g_monotonic += file_logger_impl::disk_full_pause + 1;
  g_freeSpace = 100;
  write(*logger, "resumed\n");
  logger->shutdown();
  EXPECT_EQ(readFile(path("full.log")), "buffered\nresumed\n");

  auto other = target(path("other.log"));  // other errors of a flush do not pause
  ASSERT_TRUE(other->init());
  g_flushError = EIO;
  other->flush();
  write(*other, "written\n");
  other->shutdown();
  EXPECT_EQ(readFile(path("other.log")), "written\n");
}

TEST_F(FileLoggerTest, ARealFullDeviceStopsTheCountAndDropsLines) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  target_settings settings = settingsOf({{"FileName", "/dev/full"}, {"Level", "info"}});
  file_logger_impl logger(settings, test_clock);  // the real stdio calls
  ASSERT_TRUE(logger.init());
  const std::string line(100, 'x');
  for (int i = 0; i < 200; ++i) logger.log(info_id, line.data(), line.size());
  const std::uint64_t counted = infoOf(logger).bytes_written;
  EXPECT_LT(counted, 200u * line.size());  // the stream refused some once its buffer met the device
  for (int i = 0; i < 10; ++i) logger.log(info_id, line.data(), line.size());
  EXPECT_EQ(infoOf(logger).bytes_written, counted);  // paused: dropped and not counted
  logger.shutdown();
}

TEST_F(FileLoggerTest, TheFilterComesFirst) {
  registerTestIds();
  target_settings settings = settingsOf({{"Level", "error"}, {"IncludeErrors", "7A-0002"}, {"RotationThreshold", "0"}});
  settings.emplace("FileName", path("%n.log").c_str());
  file_logger_impl logger(settings, test_clock, test_calls);
  ASSERT_TRUE(logger.init());
  logger.log(info_id, "dropped\n", 8);  // dropped lines neither count nor rotate
  logger.log(info_id, "dropped\n", 8);
  logger.log(trace_id, "trace\n", 6);
  logger.log(error_level_id, "error\n", 6);
  logger.shutdown();
  EXPECT_EQ(readFile(path("00000.log")), "trace\n");
  EXPECT_EQ(readFile(path("00001.log")), "error\n");
}

TEST_F(FileLoggerTest, AnOpenFileIsClosedWithItsLinesWhenTheTargetGoes) {
  {
    auto logger = target(path("left.log"));
    ASSERT_TRUE(logger->init());
    logger->log(info_id, "buffered only\n", 14);
  }
  EXPECT_EQ(readFile(path("left.log")), "buffered only\n");
}

}  // namespace
