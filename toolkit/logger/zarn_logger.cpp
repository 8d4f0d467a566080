#include "toolkit/logger/zarn_logger.h"

// Ahead of the queue's headers, which declare bex::system::memory: the
// holder's template names bex::memory unqualified from within bex::system.
#include <sys/time.h>

#include <atomic>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/log_line.h"
#include "toolkit/logger/stderr_writer.h"
#include "toolkit/logger/zarn_logger_impl.h"
#include "toolkit/memory/log_stream_allocator.h"
#include "toolkit/util/system/init_once.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

using _zarn_logger_detail::_zarn_logger_impl;

namespace {

// How long a fatal error waits for its record to be written before the
// process ends regardless: a target stuck in I/O must not keep alive a
// process that has to die.
constexpr unsigned long fatal_flush_milliseconds = 10000;

constinit system::init_once<_zarn_logger_impl> g_holder;
// What the logging operations use: null before init and after terminate.
constinit std::atomic<_zarn_logger_impl*> g_current{nullptr};
constinit std::atomic<std::uint64_t> g_generation{0};
constinit std::atomic<log_sink*> g_testSink{nullptr};
constinit std::atomic<bool> g_shutdownInitiated{false};

_zarn_logger_impl* current() { return g_current.load(std::memory_order_acquire); }

_zarn_logger_impl& existingLogger() {
  zarn_logger::init();
  return *current();
}

// A record as a log line on standard error, for the fatal path where no
// queue can take it.
void writeLineToStderr(const error_id& id, const log_stream_buffer& text) {
  const _zarn_logger_detail::zarn_logger_tsd_data headers(zarn_logger::threadLogId());
  timeval now{};
  ::gettimeofday(&now, nullptr);
  log_stream_buffer line;
  _zarn_logger_detail::buildLogLine(line, now, headers.header(id.level), id, text.data(), text.length());
  _zarn_logger_detail::writeToStderr(line.data(), line.length());
}

// Destroys the logger; false when there was none. Every record's memory is
// back when it returns.
bool terminateLogger() {
  _zarn_logger_impl* logger = g_current.exchange(nullptr, std::memory_order_acq_rel);
  if (logger == nullptr) return false;
  logger->terminate();
  g_holder.destroy();
  return true;
}

// Destroys a logger still present at normal process exit. The record memory
// stays: threads still running may hold records, and the process is ending.
struct logger_teardown {
  constexpr logger_teardown() = default;
  ~logger_teardown() { terminateLogger(); }
};
constinit logger_teardown g_teardown;

}  // namespace

void zarn_logger::init() {
  if (current() != nullptr) return;
  // The logger's own buffers come from it.
  log_stream_allocator::init();
  _zarn_logger_impl& created = g_holder.create(g_generation.fetch_add(1, std::memory_order_relaxed) + 1);
  g_current.store(&created, std::memory_order_release);
}

bool zarn_logger::start() {
  _zarn_logger_impl* logger = current();
  return logger != nullptr && logger->start();
}

void zarn_logger::shutdown() {
  if (_zarn_logger_impl* logger = current()) logger->shutdown();
}

void zarn_logger::terminate() {
  if (terminateLogger()) log_stream_allocator::terminate();
}

void zarn_logger::threadTerminate() { log_stream_allocator::threadTerminate(); }

void zarn_logger::reap() { log_stream_allocator::reap(); }

void zarn_logger::addTarget(target_settings& settings) {
  if (_zarn_logger_impl* logger = current()) logger->addTarget(settings);
}

void zarn_logger::addTargetFactory(const zarn::zarn_string& name, const target_factory& factory) {
  if (_zarn_logger_impl* logger = current()) logger->addTargetFactory(name, factory);
}

void zarn_logger::getLoggersInfo(worklist<file_logging_info>& files, worklist<console_logging_info>& consoles,
                                 worklist<syslog_logging_info>& syslogs) {
  if (_zarn_logger_impl* logger = current()) logger->getLoggersInfo(files, consoles, syslogs);
}

bool zarn_logger::willLog(const error_id& id) {
  const _zarn_logger_impl* logger = current();
  return logger != nullptr && logger->willLog(id);
}

bool zarn_logger::isFatalError(const error_id& id) {
  const _zarn_logger_impl* logger = current();
  return logger != nullptr && logger->isFatalError(id);
}

void zarn_logger::log_with_move(const error_id& id, log_stream_buffer&& text) {
  _zarn_logger_impl* logger = current();
  if (logger == nullptr) return;
  if (log_sink* sink = g_testSink.load(std::memory_order_acquire)) {
    // As on the way to the queue, a thread's first record follows its enlistment.
    logger->threadLogId();
    log_stream_buffer record(std::move(text));
    sink->write(id, reinterpret_cast<const char*>(record.data()), record.length());
    return;
  }
  logger->logWithMove(id, std::move(text));
}

void zarn_logger::log(const error_id& id, const zarn::zarn_string& text) {
  if (current() == nullptr) return;
  log_stream_buffer record;
  record.append(text.data(), text.length());
  log_secrets::maskSecrets(id, record);
  log_with_move(id, std::move(record));
}

void zarn_logger::flush() {
  if (_zarn_logger_impl* logger = current()) logger->flush(_zarn_logger_impl::no_limit);
}

void zarn_logger::flush(unsigned long milliseconds) {
  if (_zarn_logger_impl* logger = current()) logger->flush(milliseconds);
}

void zarn_logger::rotate() {
  if (_zarn_logger_impl* logger = current()) logger->rotate();
}

std::uint64_t zarn_logger::threadLogId() {
  _zarn_logger_impl* logger = current();
  return logger != nullptr ? logger->threadLogId() : _zarn_logger_impl::callingThreadLogId();
}

bool zarn_logger::initiateShutdown() { return g_shutdownInitiated.exchange(true); }

bool zarn_logger::isShutdownInitiated() { return g_shutdownInitiated.load(); }

void zarn_logger::setProgressFunction(_zarn_logger_detail::progress_function mark) {
  _zarn_logger_detail::g_progressFunction.store(mark, std::memory_order_relaxed);
}

void zarn_logger::setThreadRegistrationFunctions(const _zarn_logger_detail::thread_registration_functions* functions) {
  _zarn_logger_detail::g_registrationFunctions.store(functions, std::memory_order_release);
}

void zarn_logger::setLevelMask(std::uint32_t mask) { existingLogger().setLevelMask(mask); }

void zarn_logger::setMinimumLevel(log_level level) {
  // Every bit from the level's upwards; "none", as in the targets' settings,
  // lets nothing pass.
  setLevelMask(0u - std::uint32_t(level));
}

void zarn_logger::setFatalErrors(const error_set& ids) { existingLogger().setFatalErrors(ids); }

log_sink* zarn_logger::setTestSink(log_sink* sink) { return g_testSink.exchange(sink, std::memory_order_acq_rel); }

void zarn_logger::_writeFatalRecord(const error_id& id, log_stream_buffer&& text) {
  if (current() == nullptr || _zarn_logger_detail::logger_busy_mark::isBusy()) {
    writeLineToStderr(id, text);
  } else {
    log_with_move(id, std::move(text));
  }
}

void zarn_logger::_flushBeforeExit() {
  if (_zarn_logger_impl* logger = current()) logger->flush(fatal_flush_milliseconds);
}

void zarn_logger::_abortDeclaredFatal() { abort(errors::E000041("error logged is declared fatal")); }

}  // namespace bex
