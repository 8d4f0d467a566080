// The built-in targets driven by the logger: files rotated by the logging
// thread, and the information records of each kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/toolkit/logger/logger_test_fixture.h"
#include "tests/toolkit/logger/targets/target_test_support.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::zarn_logger;
using bex::test::readFile;
using bex::test::settingsOf;

class ZarnLoggerTargetsTest : public bex::test::logger_fixture {};

TEST_F(ZarnLoggerTargetsTest, FilesRotateThroughTheLoggingThread) {
  bex::test::temp_directory directory;
  ASSERT_TRUE(directory.ok());
  const std::string pattern = directory.path("server-%n.log");
  bex::target_settings settings = settingsOf({{"Protocol", "file"}, {"Level", "info"}, {"FileName", pattern.c_str()}});
  zarn_logger::addTarget(settings);
  ASSERT_TRUE(zarn_logger::start());

  zarn_logger::log(bex::errors::E240006(zarn::zarn_string("first")));
  zarn_logger::flush();
  zarn_logger::rotate();
  zarn_logger::log(bex::errors::E240006(zarn::zarn_string("second")));
  zarn_logger::log(bex::errors::E240004(1));  // developer: not written
  zarn_logger::shutdown();

  const std::string first = readFile(directory.path("server-00000.log"));
  const std::string second = readFile(directory.path("server-00001.log"));
  EXPECT_EQ(message(first), "24-0006 De-register thread with thread monitor: first\n");
  EXPECT_EQ(message(second), "24-0006 De-register thread with thread monitor: second\n");
}

TEST_F(ZarnLoggerTargetsTest, EachTargetIsListedOnceUnderItsKind) {
  bex::test::temp_directory directory;
  ASSERT_TRUE(directory.ok());
  const std::string file = directory.path("server.log.gz");
  // A second factory under a built-in name changes nothing.
  zarn_logger::addTargetFactory(zarn::zarn_string("stdout"), &bex::test::recording_target::factory);
  bex::target_settings console = settingsOf({{"Protocol", "stdout"}, {"Level", "emergency"}});
  bex::target_settings gzip = settingsOf({{"Protocol", "gzip"}, {"Level", "info"}, {"FileName", file.c_str()}});
  zarn_logger::addTarget(console);
  zarn_logger::addTarget(gzip);
  EXPECT_TRUE(bex::test::recording_target::all().empty());

  bex::worklist<bex::file_logging_info> files;
  bex::worklist<bex::console_logging_info> consoles;
  bex::worklist<bex::syslog_logging_info> syslogs;
  zarn_logger::getLoggersInfo(files, consoles, syslogs);
  ASSERT_EQ(consoles.size(), 1u);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(syslogs.size(), 0u);
  EXPECT_EQ(std::string(consoles[0].log_levels.c_str()), "emergency");
  EXPECT_EQ(consoles[0].target, 0);
  EXPECT_EQ(std::string(files[0].file_name.c_str()), file);
  EXPECT_NE(files[0].oid, consoles[0].oid);
}

}  // namespace
