#include "toolkit/logger/zarn_logger.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/logger/logger_test_fixture.h"
#include "tests/toolkit/logger/recording_target.h"
#include "tests/toolkit/memory/guarded_mapping_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;
using bex::zarn_logger;
using bex::test::recording_target;

class ZarnLoggerTest : public bex::test::logger_fixture {
 protected:
  // Each test makes the logger it needs.
  void SetUp() override { zarn_logger::terminate(); }
};

TEST_F(ZarnLoggerTest, NothingIsLoggedWithoutALogger) {
  zarn_logger::terminate();
  EXPECT_FALSE(zarn_logger::willLog(bex::ll_emergency));
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E000041));
  EXPECT_FALSE(zarn_logger::isFatalError(bex::errors::E000041));
  EXPECT_FALSE(zarn_logger::start());

  bex::log_stream_buffer text;
  text.append("kept");
  zarn_logger::log_with_move(bex::errors::E300004, std::move(text));
  EXPECT_EQ(text.length(), 4u);  // stays with the caller
  zarn_logger::flush();
  zarn_logger::rotate();
  zarn_logger::shutdown();
}

TEST_F(ZarnLoggerTest, LevelMask) {
  zarn_logger::init();
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240004));   // every level passes at first
  EXPECT_FALSE(zarn_logger::willLog(error_id(0, 0x7F, 1)));  // a level byte of 0 never does

  zarn_logger::setMinimumLevel(bex::ll_warning);
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240004));  // developer
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240005));  // info
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240009));   // warning
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E000041));   // emergency
  EXPECT_FALSE(zarn_logger::willLog(bex::ll_info));
  EXPECT_TRUE(zarn_logger::willLog(bex::ll_error));

  zarn_logger::setLevelMask(bex::ll_stats | bex::ll_error);
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240008));
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E300004));
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E000041));

  zarn_logger::setMinimumLevel(bex::ll_none);
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E000041));

  zarn_logger::terminate();
  zarn_logger::init();
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240004));  // a new logger starts open
}

// The filter before formatting: the levels of all targets once started, the
// union of their IncludeErrors, and the whole filter of a sole target.
TEST_F(ZarnLoggerTest, TargetsMakeTheFilter) {
  zarn_logger::init();
  recording_target::registerFactory();
  addMemoryTarget({{"Level", "warning"}, {"IncludeErrors", "24-0005"}, {"ExcludeErrors", "24-0009"}});
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240005));   // included
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240009));  // the sole target excludes it
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240004));  // open mask, but the sole target drops it
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E300004));

  addMemoryTarget({{"Level", "error"}, {"FatalErrors", "30-0005"}});
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240009));  // two targets: only the mask and IncludeErrors
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240004));  // not started: every level passes
  EXPECT_TRUE(zarn_logger::isFatalError(bex::errors::E300005));
  EXPECT_FALSE(zarn_logger::isFatalError(bex::errors::E300004));

  ASSERT_TRUE(zarn_logger::start());
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240004));  // developer: no target writes it
  EXPECT_FALSE(zarn_logger::willLog(bex::ll_info));
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240005));   // info, but included
  EXPECT_FALSE(zarn_logger::willLog(bex::errors::E240006));  // info
  EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240009));
}

TEST_F(ZarnLoggerTest, CaptureSinkRecordsWhatIsLogged) {
  bex::log_capture_sink sink;
  zarn_logger::log(bex::errors::E240005(zarn::zarn_string("worker"), 10ul));
  zarn_logger::log(bex::errors::E300004("unknown"));
  zarn_logger::log(bex::errors::E240006, zarn::zarn_string("as is"));

  const auto records = sink.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, bex::errors::E240005);
  EXPECT_EQ(records[0].text, "Register thread with thread monitor: worker with 10 second check.\n");
  EXPECT_EQ(records[1].id, bex::errors::E300004);
  EXPECT_EQ(records[1].text, "An ZARN created thread encountered an unexpected exception: unknown\n");
  EXPECT_EQ(records[2].text, "as is");  // no line feed added
  EXPECT_EQ(sink.count(bex::errors::E240005), 1u);
  EXPECT_EQ(sink.texts(bex::errors::E240009).size(), 0u);

  sink.clear();
  EXPECT_TRUE(sink.records().empty());
}

// A thread's small record, once released, leaves its slab idle; a record too large for that slab (but no
// larger than a slab block may be) must get memory of its own size. Every mapping ends in an inaccessible
// page, so a record written past its slab faults.
TEST_F(ZarnLoggerTest, ARecordLargerThanTheThreadsIdleSlabIsLoggedWhole) {
  const bex::memory::testing::guarded_system_installed guarded;
  zarn_logger::init();
  bex::log_capture_sink sink;
  std::string large(300000, ' ');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  // A thread of its own: the logger keeps a buffer of the thread that made it.
  std::thread([&large] {
    zarn_logger::log(bex::errors::E240006, zarn::zarn_string("small"));
    zarn_logger::log(bex::errors::E240006, zarn::zarn_string(large));
  }).join();

  const auto texts = sink.texts(bex::errors::E240006);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "small");
  EXPECT_TRUE(texts[1] == large);
}

TEST_F(ZarnLoggerTest, FilteredMessagesDoNotReachTheSink) {
  bex::log_capture_sink sink;
  zarn_logger::setMinimumLevel(bex::ll_error);
  zarn_logger::log(bex::errors::E240005("filtered", 5));
  zarn_logger::log(bex::errors::E300005("kept"));
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].id, bex::errors::E300005);
}

TEST_F(ZarnLoggerTest, SinksNest) {
  bex::log_capture_sink outer;
  {
    bex::log_capture_sink inner;
    zarn_logger::log(bex::errors::E300004("inner"));
    EXPECT_EQ(inner.count(bex::errors::E300004), 1u);
  }
  zarn_logger::log(bex::errors::E300004("outer"));
  ASSERT_EQ(outer.texts(bex::errors::E300004).size(), 1u);
  EXPECT_EQ(outer.texts(bex::errors::E300004)[0],
            "An ZARN created thread encountered an unexpected exception: outer\n");
}

TEST_F(ZarnLoggerTest, LogWithMoveTakesTheBuffer) {
  bex::log_capture_sink sink;
  bex::log_stream_buffer text;
  text.append("handed over\n");
  zarn_logger::log_with_move(bex::errors::E240004, std::move(text));
  EXPECT_EQ(text.data(), nullptr);
  EXPECT_EQ(text.capacity(), 0u);
  ASSERT_EQ(sink.texts(bex::errors::E240004).size(), 1u);
  EXPECT_EQ(sink.texts(bex::errors::E240004)[0], "handed over\n");
}

TEST_F(ZarnLoggerTest, LogWithBacktraceAppendsTheStack) {
  bex::log_capture_sink sink;
  zarn_logger::logWithBacktrace(bex::errors::E000061("ZARN Assertion Backtrace"));
  const auto texts = sink.texts(bex::errors::E000061);
  ASSERT_EQ(texts.size(), 1u);
  const std::string prefix = "Assertion failed:\n ZARN Assertion Backtrace\nBACKTRACE:\n";
  ASSERT_EQ(texts[0].substr(0, prefix.size()), prefix);
  const std::string frames = texts[0].substr(prefix.size());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), '\n');
  EXPECT_EQ(frames.find("\n\n"), std::string::npos);  // no empty frame lines
}

TEST_F(ZarnLoggerTest, SecretsAreMaskedBeforeTheyAreQueued) {
  bex::log_capture_sink sink;
  zarn_logger::log(bex::errors::E000036(zarn::zarn_string("LDAP_PASSWORD"), zarn::zarn_string("hunter2")));
  zarn_logger::log(bex::errors::E120010,
                   zarn::zarn_string(R"(client logon command received: {"c":"logon","pw":"hunter2"})"));
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text,
            "The environment variable 'LDAP_PASSWORD' was expanded into the configuration file with value "
            "'<7 characters>'\n");
  EXPECT_EQ(records[1].text, R"(client logon command received: {"c":"logon","pw":"********"})");
}

TEST_F(ZarnLoggerTest, ThreadLogIdsAreStablePerThreadAndDistinct) {
  const std::uint64_t mine = zarn_logger::threadLogId();
  EXPECT_GT(mine, 0u);
  EXPECT_EQ(zarn_logger::threadLogId(), mine);
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::thread([&] { first = zarn_logger::threadLogId(); }).join();
  std::thread([&] { second = zarn_logger::threadLogId(); }).join();
  EXPECT_NE(first, mine);
  EXPECT_EQ(second, first + 1);  // handed out in the order threads first ask

  zarn_logger::init();  // a thread keeps its id when a logger appears
  EXPECT_EQ(zarn_logger::threadLogId(), mine);
}

// Every thread but the main one announces itself before its first message,
// once per logger; its id stays.
TEST_F(ZarnLoggerTest, ANewThreadIsEnlistedBeforeItsFirstMessage) {
  ASSERT_EQ(bex::system::threadId(), ::getpid()) << "runs on the main thread";
  bex::log_capture_sink sink;
  zarn_logger::log(bex::errors::E300004("main"));
  ASSERT_EQ(sink.records().size(), 1u);

  std::uint64_t workerLogId = 0;
  std::uint64_t renewedLogId = 0;
  std::string enlisted;
  std::vector<bex::captured_log_record> first;
  std::thread worker([&] {
    workerLogId = zarn_logger::threadLogId();
    enlisted = "Enlisted new thread ppid(" + std::to_string(::getpid()) + ") pid(" +
               std::to_string(bex::system::threadId()) + ") tid(" +
               std::to_string(static_cast<unsigned long>(::pthread_self())) + ")\n";
    zarn_logger::log(bex::errors::E300004("worker"));
    zarn_logger::log(bex::errors::E300004("again"));
    first = sink.records();
    sink.clear();
    zarn_logger::terminate();
    zarn_logger::init();
    zarn_logger::log(bex::errors::E300004("renewed"));
    renewedLogId = zarn_logger::threadLogId();
  });
  worker.join();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[1].id, bex::errors::E000027);
  EXPECT_EQ(first[1].text, enlisted);
  EXPECT_EQ(first[2].text, "An ZARN created thread encountered an unexpected exception: worker\n");
  EXPECT_EQ(first[3].text, "An ZARN created thread encountered an unexpected exception: again\n");

  const auto renewed = sink.records();
  ASSERT_EQ(renewed.size(), 2u);
  EXPECT_EQ(renewed[0].text, enlisted);
  EXPECT_EQ(renewedLogId, workerLogId);
}

}  // namespace
