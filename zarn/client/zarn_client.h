#pragma once

#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "zarn/processor/zarn_message_processor.h"

namespace zarn {

// STAND-IN: the connection object of the clients subsystem; only its reference count and the message
// processor that serves it exist yet.
class zarn_client {
 public:
  // The message processor that serves the client; null until one is assigned.
  zarn_message_processor* messageProcessor() const noexcept { return _pMessageProcessor; }
  void setMessageProcessor(zarn_message_processor* processor) noexcept { _pMessageProcessor = processor; }

  bex::atomic<std::uint32_t> _refs{0};

 private:
  zarn_message_processor* _pMessageProcessor = nullptr;
};

}  // namespace zarn
