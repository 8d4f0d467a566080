#include "zarn/engine/zarn_system_monitor.h"

#include <gtest/gtest.h>

#include "zarn/client/zarn_client.h"
#include "zarn/processor/zarn_message_processor.h"
#include "zarn/processor/zarn_per_thread_message_processing_context.h"

namespace {

using zarn::zarn_system_monitor;

// A client whose processor is the calling thread's sees the mark while the wait lasts.
TEST(SystemMonitorTest, AWaitOnAMessageProcessingThreadMarksItsClientsProcessor) {
  zarn::zarn_message_processor processor;
  zarn::zarn_per_thread_message_processing_context context{&processor};
  zarn::g_pMessageProcessingContext = &context;
  bex::intrusive_pointer<zarn::zarn_client> client(new zarn::zarn_client);
  client->setMessageProcessor(&processor);
  {
    const zarn_system_monitor::blocking_transaction wait(1000);
    EXPECT_EQ(zarn_system_monitor::isMessageProcessorBlockedTxId(client), 1000u);
  }
  EXPECT_EQ(zarn_system_monitor::isMessageProcessorBlockedTxId(client), 0u);
  zarn::g_pMessageProcessingContext = nullptr;
}

TEST(SystemMonitorTest, OtherThreadsAndClientsWithoutAProcessorSeeNoMark) {
  zarn::zarn_message_processor processor;
  bex::intrusive_pointer<zarn::zarn_client> served(new zarn::zarn_client);
  served->setMessageProcessor(&processor);
  const bex::intrusive_pointer<zarn::zarn_client> unserved(new zarn::zarn_client);
  zarn::zarn_per_thread_message_processing_context withoutProcessor;
  for (auto* context : {static_cast<zarn::zarn_per_thread_message_processing_context*>(nullptr), &withoutProcessor}) {
    zarn::g_pMessageProcessingContext = context;
    const zarn_system_monitor::blocking_transaction wait(7);
    EXPECT_EQ(zarn_system_monitor::isMessageProcessorBlockedTxId(served), 0u);
  }
  zarn::g_pMessageProcessingContext = nullptr;
  EXPECT_EQ(zarn_system_monitor::isMessageProcessorBlockedTxId(unserved), 0u);
}

}  // namespace
