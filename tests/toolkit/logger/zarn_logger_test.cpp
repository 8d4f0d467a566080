#include "toolkit/logger/zarn_logger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::error_id;
using bex::zarn_logger;

class ZarnLoggerTest : public ::testing::Test {
protected:
    void TearDown() override { zarn_logger::terminate(); }
};

TEST_F(ZarnLoggerTest, NothingIsLoggedWithoutALogger) {
    zarn_logger::terminate();
    EXPECT_FALSE(zarn_logger::willLog(bex::ll_emergency));
    EXPECT_FALSE(zarn_logger::willLog(bex::errors::E000041));
    EXPECT_FALSE(zarn_logger::isFatalError(bex::errors::E000041));

    bex::log_stream_buffer text;
    text.append("kept");
    zarn_logger::log_with_move(bex::errors::E300004, std::move(text));
    EXPECT_EQ(text.length(), 4u);  // stays with the caller
}

TEST_F(ZarnLoggerTest, LevelFilter) {
    zarn_logger::init();
    EXPECT_TRUE(zarn_logger::willLog(bex::errors::E240004));  // every level passes at first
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
}

TEST_F(ZarnLoggerTest, WritesLogLinesToStandardError) {
    zarn_logger::init();
    ::testing::internal::CaptureStderr();
    zarn_logger::log(bex::errors::E300005("Invalid argument"));
    const std::string written = ::testing::internal::GetCapturedStderr();
    const std::string expected = " [" + std::to_string(zarn_logger::threadLogId()) +
                                 "] error: 30-0005 An ZARN created thread encountered an error when attempting to be "
                                 "joined: Invalid argument\n";
    ASSERT_GE(written.size(), 26u + expected.size());
    EXPECT_EQ(written.substr(written.size() - expected.size()), expected);
    EXPECT_EQ(written[10], 'T');
    EXPECT_EQ(written[19], '.');
}

}  // namespace
