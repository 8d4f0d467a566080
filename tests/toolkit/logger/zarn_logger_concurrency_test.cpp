#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/zarn_logger.h"

namespace {

using bex::zarn_logger;

// Many threads log at once: every record arrives exactly once, each thread's
// records in the order it logged them, and every thread has its own log id.
TEST(ZarnLoggerConcurrencyTest, ConcurrentRecordsArriveOnceAndInThreadOrder) {
    constexpr unsigned threads = 8;
    constexpr unsigned long messages = 2000;
    bex::log_capture_sink sink;
    std::vector<std::uint64_t> logIds(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t, &logIds] {
            logIds[t] = zarn_logger::threadLogId();
            const std::string name = "worker" + std::to_string(t);
            for (unsigned long i = 0; i < messages; ++i) zarn_logger::log(bex::errors::E240005(name, i));
        });
    }
    for (auto& worker : workers) worker.join();

    std::map<std::string, unsigned long> next;
    for (const auto& record : sink.records()) {
        ASSERT_EQ(record.id, bex::errors::E240005);
        const std::string prefix = "Register thread with thread monitor: ";
        const std::size_t nameEnd = record.text.find(" with ", prefix.size());
        ASSERT_NE(nameEnd, std::string::npos) << record.text;
        const std::string name = record.text.substr(prefix.size(), nameEnd - prefix.size());
        const unsigned long sequence = std::stoul(record.text.substr(nameEnd + 6));
        EXPECT_EQ(sequence, next[name]++) << name;
    }
    ASSERT_EQ(next.size(), threads);
    for (const auto& [name, count] : next) EXPECT_EQ(count, messages) << name;
    EXPECT_EQ(std::set<std::uint64_t>(logIds.begin(), logIds.end()).size(), threads);
}

}  // namespace
