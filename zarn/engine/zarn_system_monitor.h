#pragma once

#include <cstdint>

#include "toolkit/util/intrusive_pointer.h"

namespace zarn {

class zarn_client;
class zarn_message_processor;

// Lets a message processing thread publish the transaction it is waiting for, so that other components
// can see that a client's message processor is blocked, and on which transaction.
class zarn_system_monitor {
 public:
  // Marks the calling thread's message processor as waiting for a transaction for as long as it lives;
  // on a thread that is not a message processing thread it does nothing.
  class blocking_transaction {
   public:
    explicit blocking_transaction(unsigned long txId) noexcept;
    ~blocking_transaction();
    blocking_transaction(const blocking_transaction&) = delete;
    blocking_transaction& operator=(const blocking_transaction&) = delete;

   private:
    zarn_message_processor* _pProcessor;
  };

  // The transaction the client's message processor waits for; 0 when it is not waiting or the client has
  // no processor.
  static std::uint64_t isMessageProcessorBlockedTxId(const bex::intrusive_pointer<zarn_client>& client) noexcept;
};

}  // namespace zarn
