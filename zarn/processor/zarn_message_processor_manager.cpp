#include "zarn/processor/zarn_message_processor_manager.h"

namespace zarn {

void zarn_message_processor_manager::setInitialTxId(std::uint64_t initialTxId) {
  // STAND-IN: the processors number this run's transactions from the given id.
  (void)initialTxId;
}

void zarn_message_processor_manager::updateTopicMetadata() {
  // STAND-IN: refreshes the processors' topic metadata once the topics are known.
}

}  // namespace zarn
