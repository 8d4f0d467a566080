#include "zarn/engine/zarn_system_monitor.h"

#include "zarn/client/zarn_client.h"
#include "zarn/processor/zarn_message_processor.h"
#include "zarn/processor/zarn_per_thread_message_processing_context.h"

namespace zarn {

zarn_system_monitor::blocking_transaction::blocking_transaction(unsigned long txId) noexcept
    : _pProcessor(g_pMessageProcessingContext != nullptr ? g_pMessageProcessingContext->pMessageProcessor : nullptr) {
  if (_pProcessor != nullptr) _pProcessor->setBlockedTxId(txId);
}

zarn_system_monitor::blocking_transaction::~blocking_transaction() {
  if (_pProcessor != nullptr) _pProcessor->setBlockedTxId(0);
}

std::uint64_t zarn_system_monitor::isMessageProcessorBlockedTxId(
    const bex::intrusive_pointer<zarn_client>& client) noexcept {
  const zarn_message_processor* processor = client->messageProcessor();
  return processor != nullptr ? processor->blockedTxId() : 0;
}

}  // namespace zarn
