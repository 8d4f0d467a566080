#include "toolkit/errors/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/log_stream.h"

namespace {

using namespace bex::errors;

// The text an entry gives when its values are "{1}", "{2}", ...: the form in
// which the catalogue lists it.
template <class Entry, class... Values>
std::string render(const Entry& entry, const Values&... values) {
    bex::log_stream stream;
    entry(values...).imbue(stream);
    const auto& buffer = stream.buffer();
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

struct expected_entry {
    const bex::error_id& id;
    const char* text;
    std::string rendered;
    unsigned level;
    unsigned module;
    unsigned number;
};

TEST(ErrorsTest, EntriesCarryTheCatalogueTexts) {
    const expected_entry entries[] = {
        {E000041, "ZARN encountered a fatal condition and is exiting: {1}.", render(E000041, "{1}"),
         bex::ll_emergency, 0x00, 41},
        {E000046,
         "mmap failure:\n system errno          = {1}\n mmap byte count       = {2}\n mmap offset           = {3}\n "
         "mmap protection       = {4}\n mmap flags            = {5}\n ZARN mapped count     = {6}\n ZARN unmapped "
         "count   = {7}\n ZARN active map count = {8}",
         render(E000046, "{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}"), bex::ll_emergency, 0x00, 46},
        {E000056, "Assertion failed:\n expression = {1}\n file       = {2}\n line       = {3}",
         render(E000056, "{1}", "{2}", "{3}"), bex::ll_critical, 0x00, 56},
        {E000061, "Assertion failed:\n {1}", render(E000061, "{1}"), bex::ll_critical, 0x00, 61},
        {E000072,
         "mmap failure:\n path                  = {1}\n system errno          = {2}\n mmap byte count       = "
         "{3}\n mmap offset           = {4}\n mmap protection       = {5}\n mmap flags            = {6}\n ZARN "
         "mapped count     = {7}\n ZARN unmapped count   = {8}\n ZARN active map count = {9}",
         render(E000072, "{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}", "{9}"), bex::ll_critical, 0x00, 72},
        {E000080,
         "ZARN monitored mutex lock waiting to acquire lock:\n lock details:\n  fingerprint         = {1}\n  current "
         "thread id   = {2}\n  current thread name = {3}\n  wait elapsed time   = {4} seconds\n  owner thread id     "
         "= {5}\n  owner thread name   = {6}\n  lock address        = {7}\n  owner elapsed time  = {8} seconds",
         render(E000080, "{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}"), bex::ll_warning, 0x00, 80},
        {E000081,
         "ZARN monitored mutex lock encountered an error during lock attempt:\n lock details:\n  fingerprint         "
         "= {1}\n  current thread id   = {2}\n  current thread name = {3}\n  owner thread id     = {4}\n  owner "
         "thread name   = {5}\n  lock address        = {6}\n  owner elapsed time  = {7} seconds\n  error           "
         "    = {8}",
         render(E000081, "{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}"), bex::ll_error, 0x00, 81},
        {E000082,
         "ZARN monitored mutex lock encountered an error during unlock attempt:\n lock details:\n  fingerprint         "
         "   = {1}\n  last owner thread id   = {2}\n  last owner thread name = {3}\n  lock address           = {4}\n  "
         "error                  = {5}",
         render(E000082, "{1}", "{2}", "{3}", "{4}", "{5}"), bex::ll_error, 0x00, 82},
        {E240004, "ZARN thread monitor processing thread starting. Thread id {1}", render(E240004, "{1}"),
         bex::ll_developer, 0x24, 4},
        {E240005, "Register thread with thread monitor: {1} with {2} second check.", render(E240005, "{1}", "{2}"),
         bex::ll_info, 0x24, 5},
        {E240006, "De-register thread with thread monitor: {1}", render(E240006, "{1}"), bex::ll_info, 0x24, 6},
        {E240008, "ZARN thread monitor had {1} registered threads and {2} deregistered threads.",
         render(E240008, "{1}", "{2}"), bex::ll_stats, 0x24, 8},
        {E240009,
         "ZARN thread monitoring will generate a minidump for potential 'stuck' thread: {1} with thread id: {2}",
         render(E240009, "{1}", "{2}"), bex::ll_warning, 0x24, 9},
        {E2C0013, "mmap failed:\n file name      = {1}\n size requested = {2} bytes\n offset         = {3} "
                  "bytes\n errno          = {4}",
         render(E2C0013, "{1}", "{2}", "{3}", "{4}"), bex::ll_critical, 0x2C, 13},
        {E2C0014, "mmap failed:\n size requested = {1} bytes\n offset         = {2} bytes\n errno          = {3}",
         render(E2C0014, "{1}", "{2}", "{3}"), bex::ll_critical, 0x2C, 14},
        {E2C0025, "munmap failed:\n file name      = {1}\n size requested = {2} bytes\n errno          = {3}",
         render(E2C0025, "{1}", "{2}", "{3}"), bex::ll_critical, 0x2C, 25},
        {E2C0026, "munmap failed:\n size requested = {1} bytes\n errno          = {2}", render(E2C0026, "{1}", "{2}"),
         bex::ll_critical, 0x2C, 26},
        {E2C0027, "mprotect failed:\n file name      = {1}\n size requested = {2} bytes\n errno          = {3}",
         render(E2C0027, "{1}", "{2}", "{3}"), bex::ll_critical, 0x2C, 27},
        {E2C0028, "mprotect failed:\n size requested = {1} bytes\n errno          = {2}", render(E2C0028, "{1}", "{2}"),
         bex::ll_critical, 0x2C, 28},
        {E300000, "detected potential 'stuck' thread: {1} with thread id: {2} and thread log id: {3}",
         render(E300000, "{1}", "{2}", "{3}"), bex::ll_warning, 0x30, 0},
        {E300004, "An ZARN created thread encountered an unexpected exception: {1}", render(E300004, "{1}"),
         bex::ll_error, 0x30, 4},
        {E300005, "An ZARN created thread encountered an error when attempting to be joined: {1}",
         render(E300005, "{1}"), bex::ll_error, 0x30, 5},
    };
    for (const auto& entry : entries) {
        const std::string name = entry.id.toString().c_str();
        EXPECT_EQ(entry.rendered, entry.text) << name;
        EXPECT_EQ(entry.id.level, entry.level) << name;
        EXPECT_EQ(entry.id.module, entry.module) << name;
        EXPECT_EQ(entry.id.id, entry.number) << name;

        bex::error_id registered;
        ASSERT_TRUE(bex::error_manager::findError(entry.id.toString(), registered)) << name;
        EXPECT_EQ(registered.level, entry.level) << name;
        if (entry.id == E000046 || entry.id == E000072) continue;  // their own action, checked below
        EXPECT_STREQ(bex::error_manager::errorInfo(entry.id).action.c_str(), "No recommended action available.")
            << name;
    }
}

TEST(ErrorsTest, MappingFailuresRecommendCheckingTheMapLimit) {
    const char* action =
        "Examine the system 'vm.max_map_count' mappings limit to understand the number of available mappings on the "
        "system. The total number of active system mappings can be observed by looking at the '/proc/$PID/maps' "
        "files. The lines of a maps file that contain a device entry of '00:00' and an offset of '0' will "
        "correspond to the anonymous memory mappings for the process.";
    EXPECT_STREQ(bex::error_manager::errorInfo(E000046).action.c_str(), action);
    EXPECT_STREQ(bex::error_manager::errorInfo(E000072).action.c_str(), action);
}

TEST(ErrorsTest, DescriptionsGivenByTheCatalogue) {
    EXPECT_STREQ(bex::error_manager::errorInfo(E000041).description.c_str(),
                 "ZARN encountered a fatal error and is exiting.");
    EXPECT_STREQ(bex::error_manager::errorInfo(E000061).description.c_str(), "A debug assertion failed.");
    EXPECT_STREQ(bex::error_manager::errorInfo(E000080).description.c_str(),
                 "ZARN monitored mutex lock is waiting to acquire the lock.");
    EXPECT_STREQ(bex::error_manager::errorInfo(E300005).description.c_str(),
                 "An ZARN created thread encountered an error when attempting to be joined.");
}

}  // namespace
