#include "toolkit/logger/targets/gzip_logger.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tests/toolkit/logger/targets/target_test_support.h"
#include "tests/toolkit/util/scoped_time_zone.h"

namespace {

using bex::file_logging_info;
using bex::target_settings;
using bex::_file_logger_detail::file_target_clock;
using bex::_gzip_logger_detail::gzip_logger_impl;
using namespace bex::test;

std::time_t g_wall = 1709647387;  // 2024-03-05T14:03:07 UTC
std::int64_t g_monotonic = 1000;
const file_target_clock test_clock{[] { return g_wall; }, [] { return g_monotonic; }};

// What the standard tool makes of the file, and whether it was content.
struct zcat_result {
  std::string text;
  int status = -1;
};

zcat_result zcat(const std::string& path) {
  zcat_result result;
  std::FILE* pipe = ::popen(("zcat '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.text.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

// What zlib reads from the file, also from one still being written.
std::string gzipRead(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::string text;
  if (file == nullptr) return text;
  char buffer[4096];
  for (int n; (n = gzread(file, buffer, sizeof(buffer))) > 0;) text.append(buffer, std::size_t(n));
  gzclose(file);
  return text;
}

class GzipLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.ok());
    g_wall = 1709647387;
    g_monotonic = 1000;
  }

  std::unique_ptr<gzip_logger_impl> target(const std::string& fileName, const char* threshold = nullptr) {
    target_settings settings = settingsOf({{"FileName", fileName.c_str()}, {"Level", "developer"}});
    if (threshold != nullptr) settings.emplace("RotationThreshold", threshold);
    return std::make_unique<gzip_logger_impl>(settings, test_clock);
  }

  static void write(gzip_logger_impl& target, const std::string& line) {
    target.log(info_id, line.data(), line.size());
  }

  static file_logging_info infoOf(gzip_logger_impl& target) {
    file_logging_info info;
    EXPECT_TRUE(target.getFileLoggerInfo(info));
    return info;
  }

  std::string path(const std::string& relative) const { return _dir.path(relative); }

  bex::testing::scoped_time_zone _utc{"UTC0"};
  temp_directory _dir;
};

TEST_F(GzipLoggerTest, DefaultNamesEndInLogGz) {
  file_logging_info info;
  target_settings none = settingsOf({});
  ASSERT_TRUE(bex::gzip_logger::factory(none)->getFileLoggerInfo(info));
  EXPECT_STREQ(info.file_name_mask.c_str(), "%Y-%m-%dT%H:%M:%S.log.gz");
  target_settings sized = settingsOf({{"RotationThreshold", "1MB"}});
  ASSERT_TRUE(bex::gzip_logger::factory(sized)->getFileLoggerInfo(info));
  EXPECT_STREQ(info.file_name_mask.c_str(), "%Y-%m-%dT%H:%M:%S-%n.log.gz");
  EXPECT_EQ(info.rotation_threshold, 1048576u);
}

TEST_F(GzipLoggerTest, StandardToolsReadTheFile) {
  auto logger = target(path("%Y-%m-%dT%H:%M:%S-%n.log.gz"), "1MB");
  ASSERT_TRUE(logger->init());
  write(*logger, "first line\n");
  write(*logger, "second line\n");
  logger->flush();
  const std::string name = path("2024-03-05T14:03:07-00000.log.gz");
  // A sync flush makes everything so far readable while the file is open.
  EXPECT_EQ(gzipRead(name), "first line\nsecond line\n");

  write(*logger, "third line\n");
  logger->shutdown();
  const zcat_result read = zcat(name);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.text, "first line\nsecond line\nthird line\n");
  EXPECT_EQ(infoOf(*logger).file_name, name);
}

TEST_F(GzipLoggerTest, AppendingAddsAMemberThatReadsOnAsOneStream) {
  for (const char* line : {"from run one\n", "from run two\n"}) {
    auto logger = target(path("server.log.gz"));
    ASSERT_TRUE(logger->init());
    EXPECT_EQ(infoOf(*logger).bytes_written, 0u);  // the uncompressed position of a new stream
    write(*logger, line);
    logger->shutdown();
  }
  const zcat_result read = zcat(path("server.log.gz"));
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.text, "from run one\nfrom run two\n");
}

TEST_F(GzipLoggerTest, TheThresholdMeasuresTheCompressedFile) {
  // Repetitive text compresses far below the threshold: one file.
  auto logger = target(path("small-%n.log.gz"), "1K");
  ASSERT_TRUE(logger->init());
  const std::string repeated(99, 'r');
  for (int i = 0; i < 200; ++i) write(*logger, repeated + "\n");
  logger->flush();
  write(*logger, "last\n");
  logger->shutdown();
  EXPECT_FALSE(std::filesystem::exists(path("small-00001.log.gz")));
  EXPECT_EQ(gzipRead(path("small-00000.log.gz")).size(), 200u * 100u + 5u);

  // Random text flushed line by line crosses it soon; each file left is over it on disk.
  auto noisy = target(path("noisy-%n.log.gz"), "1K");
  ASSERT_TRUE(noisy->init());
  std::mt19937 random(7);
  std::string all;
  for (int i = 0; i < 60; ++i) {
    std::string line;
    for (int j = 0; j < 99; ++j) line.push_back(char('!' + random() % 90));
    line.push_back('\n');
    write(*noisy, line);
    noisy->flush();
    all += line;
  }
  noisy->shutdown();
  const std::uint64_t files = infoOf(*noisy).rotation;
  ASSERT_GT(files, 2u);
  std::string read;
  for (std::uint64_t n = 0; n < files; ++n) {
    char name[48];
    std::snprintf(name, sizeof(name), "noisy-%05lu.log.gz", static_cast<unsigned long>(n));
    if (n + 1 < files) {
      EXPECT_GT(std::filesystem::file_size(path(name)), 1024u) << name;
    }
    read += gzipRead(path(name));
  }
  EXPECT_EQ(read, all);
}

TEST_F(GzipLoggerTest, ARotationInTheSameSecondStartsTheFileAgain) {
  auto logger = target(path("%H%M%S.log.gz"));
  ASSERT_TRUE(logger->init());
  write(*logger, "emptied\n");
  logger->rotate();
  write(*logger, "kept\n");
  logger->shutdown();
  const zcat_result read = zcat(path("140307.log.gz"));
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.text, "kept\n");
}

TEST_F(GzipLoggerTest, AFileThatCannotBeOpenedIsReportedAndNeverWrittenThrough) {
  writeFile(path("plain"), "a file, not a directory\n");
  auto unopenable = target(path("plain/x.log.gz"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(unopenable->init());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: log file [" + path("plain/x.log.gz") + "] could not be opened: Not a directory.\n\n");

  auto logger = target(path("fixed.log.gz"), "0");
  ASSERT_TRUE(logger->init());
  write(*logger, "kept\n");
  logger->flush();
  write(*logger, "kept too\n");  // the count is what reached the disk: 0 until the first flush
  logger->flush();
  std::filesystem::remove(path("fixed.log.gz"));
  std::filesystem::create_directory(path("fixed.log.gz"));
  ::testing::internal::CaptureStderr();
  write(*logger, "dropped\n");  // the emptying reopen fails: no stream, the line is dropped
  logger->flush();
  write(*logger, "dropped too\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: log file [" + path("fixed.log.gz") + "] could not be opened: Is a directory.\n\n");
  EXPECT_EQ(infoOf(*logger).bytes_written, 0u);
  std::filesystem::remove(path("fixed.log.gz"));
  g_monotonic += gzip_logger_impl::open_retry_seconds;
  write(*logger, "back\n");
  logger->shutdown();
  EXPECT_EQ(zcat(path("fixed.log.gz")).text, "back\n");
}

TEST_F(GzipLoggerTest, AnOpenStreamGetsItsTrailerWhenTheTargetGoes) {
  {
    auto logger = target(path("left.log.gz"));
    ASSERT_TRUE(logger->init());
    write(*logger, "unflushed\n");
  }
  const zcat_result read = zcat(path("left.log.gz"));
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.text, "unflushed\n");
}

}  // namespace
