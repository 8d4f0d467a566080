#pragma once

#include "zarn/processor/zarn_message_processor.h"

namespace zarn {

// STAND-IN: the message processing context of one message processing thread; only the reference to the
// thread's message processor exists yet.
struct zarn_per_thread_message_processing_context {
  zarn_message_processor* pMessageProcessor = nullptr;
};

// The calling thread's context; null on threads that are not message processing threads.
inline thread_local zarn_per_thread_message_processing_context* g_pMessageProcessingContext = nullptr;

}  // namespace zarn
