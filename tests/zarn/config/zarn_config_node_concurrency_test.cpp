#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "config_test_document.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace {

using namespace zarn::zarn_config;

// Run-time definitions build and drop elements on several threads at once, each with its own sink.
TEST(ConfigNodeConcurrencyTest, ThreadsBuildCopyAndDropNodesWhileTheRegistryStaysExact) {
  const std::size_t before = zarn_config_node::registeredCount();
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      const zarn_config_test::test_document document("<R><T><N>1</N><N>2</N></T><T><N>3</N></T></R>");
      config_error_sink sink;
      for (int round = 0; round < kRounds; ++round) {
        zarn_config_node_vector<zarn_config_node> nodes(document.get(), "/R/T");
        nodes.push_back(nodes[0]);
        EXPECT_EQ(nodes[2].values["N"].value, "1");
      }
      EXPECT_EQ(sink.warnings.size(), static_cast<std::size_t>(kRounds));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(zarn_config_node::registeredCount(), before);
}

}  // namespace
