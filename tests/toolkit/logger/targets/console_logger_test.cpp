#include "toolkit/logger/targets/console_logger.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/logger/targets/target_test_support.h"

namespace {

using bex::console_logging_info;
using bex::_zarn_logger_detail::logger_pointer;
using namespace bex::test;

struct console_output {
  std::string out;
  std::string err;
};

// Runs `body` with both standard streams captured.
template <class Body>
console_output captured(Body&& body) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  body();
  console_output output;
  output.err = ::testing::internal::GetCapturedStderr();
  output.out = ::testing::internal::GetCapturedStdout();
  return output;
}

console_logging_info infoOf(const logger_pointer& target) {
  console_logging_info info;
  EXPECT_TRUE(target->getConsoleLoggerInfo(info));
  return info;
}

TEST(ConsoleLoggerTest, ProtocolChoosesTheStream) {
  struct stream_case {
    const char* protocol;
    int target;
  };
  for (const stream_case c :
       {stream_case{"stdout", 0}, stream_case{"stderr", 1}, stream_case{"", 0}, stream_case{"STDERR", 0}}) {
    auto settings = settingsOf({{"Protocol", c.protocol}, {"Level", "info"}});
    logger_pointer target = bex::console_logger::factory(settings);
    ASSERT_TRUE(target->init());
    const console_output output = captured([&] {
      target->log(info_id, "line one\n", 9);
      target->flush();
    });
    EXPECT_EQ(c.target == 0 ? output.out : output.err, "line one\n") << c.protocol;
    EXPECT_EQ(c.target == 0 ? output.err : output.out, "") << c.protocol;

    const console_logging_info info = infoOf(target);
    EXPECT_EQ(info.target, c.target);
    EXPECT_EQ(info.bytes_written, 9u);
    EXPECT_EQ(info.oid, reinterpret_cast<std::uintptr_t>(target.get()));
    target->shutdown();
  }
}

TEST(ConsoleLoggerTest, WritesExactlyThePassingLinesAndCountsTheirBytes) {
  registerTestIds();
  auto settings = settingsOf({{"Protocol", "stdout"}, {"Level", "warning"}, {"ExcludeErrors", "7A-0006"}});
  logger_pointer target = bex::console_logger::factory(settings);
  const char text[] = "a warning\nnot this";
  const console_output output = captured([&] {
    target->log(warning_id, text, 10);  // only the given length, no terminator needed
    target->log(error_level_id, "excluded\n", 9);
    target->log(info_id, "below the level\n", 16);
    target->rotate();  // nothing to rotate
    target->log(critical_id, "no line feed", 12);
    target->shutdown();
  });
  EXPECT_EQ(output.out, "a warning\nno line feed");
  EXPECT_EQ(infoOf(target).bytes_written, 22u);
  EXPECT_STREQ(infoOf(target).log_levels.c_str(), "warning,error,critical,emergency");
  EXPECT_STREQ(infoOf(target).exclude_errors.c_str(), "7A-0006");
}

TEST(ConsoleLoggerTest, TwoTargetsOnOneStreamWriteEachLineTwice) {
  auto settings = settingsOf({{"Protocol", "stdout"}, {"Level", "info"}});
  logger_pointer first = bex::console_logger::factory(settings);
  logger_pointer second = bex::console_logger::factory(settings);
  const console_output output = captured([&] {
    for (const logger_pointer& target : {first, second}) target->log(info_id, "twice\n", 6);
    first->flush();
  });
  EXPECT_EQ(output.out, "twice\ntwice\n");
}

TEST(ConsoleLoggerTest, WithoutLevelsOnlyIncludedIdentifiersAreWritten) {
  registerTestIds();
  auto settings = settingsOf({{"Protocol", "stdout"}, {"Level", "none"}, {"IncludeErrors", "7A-0002"}});
  logger_pointer target = bex::console_logger::factory(settings);
  const console_output output = captured([&] {
    target->log(emergency_id, "dropped\n", 8);
    target->log(trace_id, "included\n", 9);
    target->flush();
  });
  EXPECT_EQ(output.out, "included\n");
  EXPECT_STREQ(infoOf(target).log_levels.c_str(), "none");
  EXPECT_STREQ(infoOf(target).include_errors.c_str(), "7A-0002");
}

}  // namespace
