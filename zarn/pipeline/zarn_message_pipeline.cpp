#include "zarn/pipeline/zarn_message_pipeline.h"

namespace zarn {

namespace {

std::uint64_t g_initialTxId = 0;

}  // namespace

void zarn_message_pipeline::setInitialTxId(std::uint64_t initialTxId) {
  // STAND-IN: the pipeline numbers this run's messages from the given id.
  g_initialTxId = initialTxId;
}

std::uint64_t zarn_message_pipeline::baseTxId() {
  // STAND-IN: the pipeline's base transaction id plus one.
  return g_initialTxId + 1;
}

void zarn_message_pipeline::consumerShutdown(const std::function<void()>& callback) {
  // STAND-IN: waits until every consumer has caught up before the callback; there are no consumers yet.
  callback();
}

}  // namespace zarn
