#pragma once

#include <sys/time.h>

#include "toolkit/errors/error_id.h"
#include "toolkit/lockfree/mpmc_queue.h"
#include "toolkit/lockfree/mpmc_queue_traits.h"
#include "toolkit/logger/log_stream_buffer.h"
#include "toolkit/logger/zarn_logger_tsd_data.h"

namespace bex::_zarn_logger_detail {

// One message on its way from the thread that logged it to the logging
// thread. Moved, never copied: the text buffer changes hands with it.
struct fast_log_message {
  const zarn_logger_tsd_data* _pThreadData = nullptr;
  // Wall-clock time at which the message was handed over.
  timeval _time{};
  log_stream_buffer _text;
  error_id _id;
};

// Records enter and leave their slots by move; a dropped record releases its
// text.
using log_queue_value_traits = lockfree::mpmc_queue_value_traits<fast_log_message>;

// The records in flight: blocks of 1024 records spread over 8 lanes, without
// a capacity limit.
using log_queue =
    lockfree::mpmc_queue<lockfree::mpmc_queue_traits<fast_log_message, 1024, 8, true, true, log_queue_value_traits>>;

}  // namespace bex::_zarn_logger_detail
