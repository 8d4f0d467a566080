#include "toolkit/logger/zarn_logger.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/log_line.h"
#include "toolkit/logger/stderr_writer.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace _zarn_logger_detail {

// The logger's state, on a 128-byte boundary. The settings change only while
// one thread configures the logger, before others log, and are read without
// locks.
struct _zarn_logger_impl {
    std::atomic<std::uint32_t> levelMask{0xFFFFFFFFu};
    error_set fatalErrors;
};

namespace {

constexpr int max_backtrace_frames = 30;
constexpr std::size_t demangle_room = 1024;

std::atomic<_zarn_logger_impl*> currentLogger{nullptr};
std::atomic<log_sink*> testSink{nullptr};
std::atomic<std::uint32_t> threadCounter{0};
thread_local std::uint64_t threadLogIdentifier = 0;

void destroy(_zarn_logger_impl* logger) {
    logger->~_zarn_logger_impl();
    memory::aligned::deallocate(logger);
}

// The current logger, created first if there is none.
_zarn_logger_impl& existingLogger() {
    zarn_logger::init();
    return *currentLogger.load(std::memory_order_acquire);
}

// Writes one record as a log line on standard error. The line buffer is the
// thread's own and keeps the capacity of its longest line.
void writeLine(const error_id& id, const log_stream_buffer& text) {
    thread_local log_stream_buffer line;
    timeval now{};
    gettimeofday(&now, nullptr);
    buildLogLine(line, now, zarn_logger::threadLogId(), id, text.data(), text.length());
    writeToStderr(line.data(), line.length());
}

void deliver(const error_id& id, const log_stream_buffer& text) {
    log_sink* sink = testSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink->write(id, reinterpret_cast<const char*>(text.data()), text.length());
    } else {
        writeLine(id, text);
    }
}

// Appends one frame's symbol text: the demangled function name where the
// text has one, else the text as it is. `demangled` is a malloc'd buffer of
// `room` bytes that the demangler may grow.
void appendFrame(log_stream& stream, const char* symbol, char*& demangled, std::size_t& room) {
    const char* open = std::strrchr(symbol, '(');
    const char* plus = std::strrchr(symbol, '+');
    // Without exported symbols the name between '(' and '+' is empty; the
    // whole text then at least carries the module and offset.
    if (open == nullptr || plus == nullptr || plus <= open + 1) {
        stream << symbol;
        return;
    }
    const zarn::zarn_string mangled(open + 1, std::size_t(plus - open - 1));
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), demangled, &room, &status);
    if (status == 0 && name != nullptr) {
        demangled = name;
        stream << static_cast<const char*>(name);
    } else {
        stream << mangled;
    }
}

// Destroys a logger still present at normal process exit.
struct logger_teardown {
    constexpr logger_teardown() = default;
    ~logger_teardown() { zarn_logger::terminate(); }
};
constinit logger_teardown teardown;

}  // namespace

}  // namespace _zarn_logger_detail

using namespace _zarn_logger_detail;

void zarn_logger::init() {
    if (currentLogger.load(std::memory_order_acquire) != nullptr) return;
    auto* created = new (memory::aligned::allocate<128>(sizeof(_zarn_logger_impl))) _zarn_logger_impl;
    _zarn_logger_impl* expected = nullptr;
    if (!currentLogger.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) destroy(created);
}

void zarn_logger::terminate() {
    _zarn_logger_impl* logger = currentLogger.exchange(nullptr, std::memory_order_acq_rel);
    if (logger != nullptr) destroy(logger);
}

bool zarn_logger::willLog(log_level level) {
    const _zarn_logger_impl* logger = currentLogger.load(std::memory_order_acquire);
    return logger != nullptr && (level & logger->levelMask.load(std::memory_order_relaxed)) != 0;
}

bool zarn_logger::willLog(const error_id& id) {
    return willLog(log_level(id.level));
}

bool zarn_logger::isFatalError(const error_id& id) {
    const _zarn_logger_impl* logger = currentLogger.load(std::memory_order_acquire);
    return logger != nullptr && !logger->fatalErrors.empty() && logger->fatalErrors.contains(id);
}

void zarn_logger::log_with_move(const error_id& id, log_stream_buffer&& text) {
    if (currentLogger.load(std::memory_order_acquire) == nullptr) return;
    const log_stream_buffer record(std::move(text));
    deliver(id, record);
}

void zarn_logger::log(const error_id& id, const zarn::zarn_string& text) {
    if (currentLogger.load(std::memory_order_acquire) == nullptr) return;
    log_stream_buffer record;
    record.append(text.data(), text.length());
    log_with_move(id, std::move(record));
}

// Records are written when they are handed over, so nothing is ever pending.
void zarn_logger::flush() {}
void zarn_logger::flush(unsigned long) {}

void zarn_logger::imbueBackTrace(log_stream& stream) {
    void* frames[max_backtrace_frames];
    const int count = ::backtrace(frames, max_backtrace_frames);
    char** symbols = ::backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        // No memory for the symbol texts: the bare return addresses still help.
        for (int i = 2; i < count; ++i) {
            stream << static_cast<const void*>(frames[i]);
            stream.append("\n", 1);
        }
        return;
    }
    std::size_t room = demangle_room;
    char* demangled = static_cast<char*>(std::malloc(room));
    // The first two frames are this function and the one building the record.
    for (int i = 2; i < count; ++i) {
        appendFrame(stream, symbols[i], demangled, room);
        stream.append("\n", 1);
    }
    std::free(demangled);
    std::free(symbols);
}

std::uint64_t zarn_logger::threadLogId() {
    if (threadLogIdentifier == 0) {
        threadLogIdentifier = threadCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return threadLogIdentifier;
}

void zarn_logger::setLevelMask(std::uint32_t mask) {
    existingLogger().levelMask.store(mask, std::memory_order_relaxed);
}

void zarn_logger::setMinimumLevel(log_level level) {
    // Every bit from the level's upwards; "none", as in the targets' settings,
    // lets nothing pass.
    setLevelMask(~(std::uint32_t(level) - 1u));
}

void zarn_logger::setFatalErrors(const error_set& ids) {
    existingLogger().fatalErrors = ids;
}

log_sink* zarn_logger::setTestSink(log_sink* sink) {
    return testSink.exchange(sink, std::memory_order_acq_rel);
}

void zarn_logger::_writeFatalRecord(const error_id& id, log_stream_buffer&& text) {
    if (currentLogger.load(std::memory_order_acquire) != nullptr) {
        log_with_move(id, std::move(text));
    } else {
        writeLine(id, text);
    }
}

void zarn_logger::_abortDeclaredFatal() {
    abort(errors::E000041("error logged is declared fatal"));
}

}  // namespace bex
