#include "toolkit/logger/zarn_logger_impl.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/targets/built_in_targets.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/system.h"

namespace bex::_zarn_logger_detail {

namespace {

// Every 128th record handed over wakes the logging thread; it finds the
// others on its next timed wake-up.
constexpr std::uint64_t wakeup_interval = 128;

// The last thread log id handed out. Ids outlive the logger: a thread keeps
// its id across init and terminate.
constinit std::atomic<std::uint64_t> g_threadCounter{0};

// The calling thread's log id and its record in the logger of `generation`.
struct thread_slot {
  std::uint64_t threadLogId = 0;
  std::uint64_t generation = 0;
  const zarn_logger_tsd_data* data = nullptr;
};

constinit thread_local thread_slot t_slot;

std::uint64_t callingThreadLogId() {
  if (t_slot.threadLogId == 0) t_slot.threadLogId = g_threadCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_slot.threadLogId;
}

}  // namespace

constinit log_filter_head g_filterHead;

_zarn_logger_impl::_zarn_logger_impl(std::uint64_t generation) : _generation(generation) {
  g_filterHead.levelMask.store(0xFFFFFFFFu, std::memory_order_relaxed);
  _lineBuffer.reserve(1024);
  for (const target_factory_entry& entry : built_in_target_factories) {
    addTargetFactory(zarn::zarn_string(entry.protocol), entry.factory);
  }
}

_zarn_logger_impl::~_zarn_logger_impl() {
  g_filterHead.levelMask.store(0, std::memory_order_relaxed);
  // Records still queued go unwritten; they point at the per-thread data.
  _queue.clear();
  {
    std::lock_guard guard(_threadDataLock);
    for (zarn_logger_tsd_data* data : _threadData) delete data;
    _threadData.release();
  }
  delete g_filterHead.includeErrors.exchange(nullptr);
  delete _fatalErrors.load(std::memory_order_relaxed);
  for (const error_set* set : _retiredSets) delete set;
}

bool _zarn_logger_impl::willLog(const error_id& id) const {
  if ((id.level & g_filterHead.levelMask.load(std::memory_order_relaxed)) == 0) {
    const error_set* included = g_filterHead.includeErrors.load(std::memory_order_acquire);
    if (included == nullptr || !included->contains(id)) return false;
  }
  const logger* sole = _soleTarget.load(std::memory_order_acquire);
  return sole == nullptr || sole->passesFilter(id);
}

bool _zarn_logger_impl::isFatalError(const error_id& id) const {
  const error_set* fatal = _fatalErrors.load(std::memory_order_acquire);
  return fatal != nullptr && fatal->contains(id);
}

void _zarn_logger_impl::logWithMove(const error_id& id, log_stream_buffer&& text) {
  fast_log_message record;
  record._pThreadData = &_callingThreadData();
  record._id = id;
  record._text = std::move(text);
  ::gettimeofday(&record._time, nullptr);
  const logger_busy_mark busy;
  _queue.push_back_with_move(std::move(record));
  if ((_pendingCount.fetch_add(1, std::memory_order_relaxed) + 1) % wakeup_interval == 0) _wakeup.post();
}

std::uint64_t _zarn_logger_impl::threadLogId() { return _callingThreadData().threadLogId(); }

std::uint64_t _zarn_logger_impl::callingThreadLogId() { return _zarn_logger_detail::callingThreadLogId(); }

const zarn_logger_tsd_data& _zarn_logger_impl::_callingThreadData() {
  if (t_slot.data != nullptr && t_slot.generation == _generation) [[likely]] {
    return *t_slot.data;
  }
  return _createData();
}

const zarn_logger_tsd_data& _zarn_logger_impl::_createData() {
  auto* data = new zarn_logger_tsd_data(callingThreadLogId());
  {
    std::lock_guard guard(_threadDataLock);
    _threadData.push_back(data);
  }
  // Set before logging below, which finds it.
  t_slot.data = data;
  t_slot.generation = _generation;
  const pid_t processId = ::getpid();
  const pid_t threadId = system::threadId();
  if (threadId != processId) {
    zarn_logger::log(errors::E000027(static_cast<unsigned long>(processId), static_cast<unsigned long>(threadId),
                                     static_cast<unsigned long>(::pthread_self())));
  }
  return *data;
}

}  // namespace bex::_zarn_logger_detail
