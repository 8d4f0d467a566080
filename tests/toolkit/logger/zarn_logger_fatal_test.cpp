#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "toolkit/errors/error_set.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/fatal_exit.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace {

using bex::zarn_logger;
using bex::_zarn_logger_detail::abort_mode;

// Each death test's statement runs in a child process, which sets
// ZARN_ABORT and the logger up for itself.
void setAbortMode(const char* value) {
    if (value == nullptr) {
        unsetenv("ZARN_ABORT");
    } else {
        setenv("ZARN_ABORT", value, 1);
    }
}

// A statement that exits normally when the fatal path did not end the process.
[[noreturn]] void logFatal(const char* abortMode) {
    setAbortMode(abortMode);
    zarn_logger::init();
    bex::error_set fatal;
    fatal.insert(bex::errors::E300004);
    zarn_logger::setFatalErrors(fatal);
    zarn_logger::log(bex::errors::E300004("declared fatal"));
    std::exit(0);
}

constexpr const char* fatal_notice =
    "30-0004 An ZARN created thread encountered an unexpected exception: declared fatal\n"
    ".*emergency: 00-0041 ZARN encountered a fatal condition and is exiting: error logged is declared fatal\\.\n";

TEST(ZarnLoggerFatalTest, AbortModeFromTheEnvironment) {
    struct Case {
        const char* value;
        abort_mode mode;
    };
    const Case cases[] = {
        {nullptr, abort_mode::exit},
        {"", abort_mode::exit_with_backtrace},
        {"b", abort_mode::exit_with_backtrace},
        {"back", abort_mode::exit_with_backtrace},
        {"backtrace", abort_mode::exit_with_backtrace},
        {"backtraces", abort_mode::signal},
        {"Backtrace", abort_mode::signal},
        {"1", abort_mode::signal},
        {"yes", abort_mode::signal},
    };
    const char* saved = std::getenv("ZARN_ABORT");
    const std::string restore = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        setAbortMode(c.value);
        EXPECT_EQ(bex::_zarn_logger_detail::abortMode(), c.mode) << (c.value ? c.value : "(unset)");
    }
    setAbortMode(saved != nullptr ? restore.c_str() : nullptr);
}

TEST(ZarnLoggerFatalDeathTest, DeclaredFatalExitsWith255) {
    EXPECT_EXIT(logFatal(nullptr), ::testing::ExitedWithCode(255), fatal_notice);
}

TEST(ZarnLoggerFatalDeathTest, BacktraceModeAddsTheStack) {
    EXPECT_EXIT(logFatal("backtrace"), ::testing::ExitedWithCode(255),
                "exiting: error logged is declared fatal\\.\nBACKTRACE:\n");
}

TEST(ZarnLoggerFatalDeathTest, OtherModesRaiseTheAbortSignal) {
    EXPECT_EXIT(logFatal("1"), ::testing::KilledBySignal(SIGABRT), fatal_notice);
}

TEST(ZarnLoggerFatalDeathTest, FatalNoticeItselfDeclaredFatalDoesNotRepeat) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            zarn_logger::init();
            bex::error_set fatal;
            fatal.insert(bex::errors::E000041);
            zarn_logger::setFatalErrors(fatal);
            zarn_logger::log(bex::errors::E000041("first"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(255),
        "00-0041 ZARN encountered a fatal condition and is exiting: first\\.\n"
        ".*00-0041 ZARN encountered a fatal condition and is exiting: error logged is declared fatal\\.\n$");
}

TEST(ZarnLoggerFatalDeathTest, AbortLogsWhateverTheFilterSays) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            zarn_logger::init();
            zarn_logger::setMinimumLevel(bex::ll_none);
            zarn_logger::abort(bex::errors::E000041(zarn::zarn_string("allocate failed: out of memory")));
        },
        ::testing::ExitedWithCode(255),
        "emergency: 00-0041 ZARN encountered a fatal condition and is exiting: allocate failed: out of memory\\.\n");
}

TEST(ZarnLoggerFatalDeathTest, AbortWithoutLoggerStillWritesTheRecord) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            zarn_logger::terminate();
            zarn_logger::abort(bex::errors::E000041("before the logger"));
        },
        ::testing::ExitedWithCode(255),
        "emergency: 00-0041 ZARN encountered a fatal condition and is exiting: before the logger\\.\n");
}

TEST(ZarnLoggerFatalDeathTest, AbortWithBacktraceAlwaysCarriesTheStack) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            zarn_logger::init();
            zarn_logger::abortWithBacktrace(bex::errors::E000041("stack"));
        },
        ::testing::ExitedWithCode(255), "exiting: stack\\.\nBACKTRACE:\n");
}

TEST(ZarnLoggerFatalDeathTest, ExitSkipsExitHandlers) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            zarn_logger::abort(bex::errors::E000041("no handlers"));
        },
        ::testing::ExitedWithCode(255), "no handlers\\.\n$");
}

TEST(ZarnLoggerFatalDeathTest, LastResortWritesStraightToStandardError) {
    EXPECT_EXIT(
        {
            setAbortMode(nullptr);
            bex::_zarn_logger_detail::abortWithoutRecord("allocate failed: out of memory");
        },
        ::testing::ExitedWithCode(255),
        "^00-0041 ZARN encountered a fatal condition and is exiting: allocate failed: out of memory\\.\n$");
}

}  // namespace
