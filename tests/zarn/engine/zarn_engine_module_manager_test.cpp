#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "zarn/engine/zarn_engine.h"
#include "zarn/engine/zarn_engine_module_table.h"
#include "zarn/engine/zarn_global.h"

namespace {

using engine_test::engine_fixture;
using zarn::module_name_type;
using zarn::zarn_string;

// The four orders as the engine must call them, every module binding every slot and no bootstrap.
constexpr const char* kInitOrder[] = {
    "init zarn_system",
    "init zarn_crc",
    "init zarn_thread_monitor",
    "init zarn_logger",
    "init zarn_trace",
    "init zarn_regex_manager",
    "init zarn_sow_topic_enrichment",
    "init zarn_file_operations",
    "init zarn_file_sync",
    "init zarn_expression_udf_manager",
    "init zarn_module_manager",
    "init zarn_authenticator",
    "init zarn_authentication",
    "init zarn_entitlement",
    "init zarn_authid_entitlement_cache",
    "init zarn_action_manager",
    "init zarn_object_id_manager",
    "init zarn_external_api_manager",
    "init zarn_iso_timestamp",
    "init zarn_key_generator_manager",
    "init zarn_global",
    "init zarn_numa",
    "init zarn_sort_engine",
    "start zarn_sort_engine",
    "init zarn_parallel",
    "start zarn_parallel",
    "init zarn_memory_cache_manager",
    "init zarn_message_cache",
    "init zarn_message_pipeline",
    "init zarn_bookmark_serializer",
    "init zarn_xpath_value_set_traversal",
    "init zarn_sub_id_generator",
    "init zarn_client_ref_manager",
    "start zarn_module_manager",
    "init zarn_protocol_manager",
    "init zarn_message_type_manager",
    "init zarn_message_header_parser",
    "init zarn_message_body_parser",
    "init zarn_topic_manager",
    "init zarn_topic_metadata_manager",
    "init zarn_subscription_registry",
    "init zarn_client_ack_manager",
    "init zarn_client_session_manager",
    "init zarn_transport_filter_manager",
    "init zarn_transport_manager",
    "init zarn_http_server",
    "init zarn_statistics_manager",
    "start zarn_authenticator",
    "start zarn_authentication",
    "start zarn_entitlement",
    "start zarn_authid_entitlement_cache",
    "start zarn_action_manager",
    "start zarn_expression_udf_manager",
    "init zarn_tx_completion_manager",
    "init zarn_tx_replay_state_manager",
    "init zarn_transaction_manager",
    "start zarn_transaction_manager",
    "init zarn_replication_manager",
    "init zarn_publish_engine",
    "init zarn_sow_expiration_manager",
    "init zarn_detached_sub_manager",
    "init zarn_view_manager",
    "init zarn_conflated_topic_manager",
    "init zarn_union_topic_manager",
    "init zarn_message_processing_context",
    "init zarn_message_processor_manager",
    "init zarn_sow_update_broadcaster",
    "init zarn_bookmark_sub_manager",
    "init zarn_sow_topic_store_manager",
    "init zarn_message_queue_manager",
    "init zarn_dynamic_topic_manager",
    "init zarn_sow_query_manager",
    "init zarn_sow_update_store_manager",
    "init zarn_heartbeat_manager",
    "init zarn_sowstats_manager",
    "init zarn_client_status_manager",
    "init zarn_event_manager",
    "init zarn_on_startup_shutdown_manager",
    "init zarn_ast_engine",
    "init zarn_aggregation_manager",
    "init zarn_pagination_manager",
    "init zarn_diff_merge_manager",
};
constexpr const char* kStartOrder[] = {
    "start zarn_global",
    "start zarn_thread_monitor",
    "start zarn_message_processor_manager",
    "start zarn_subscription_registry",
    "start zarn_sow_update_broadcaster",
    "start zarn_sow_topic_store_manager",
    "start zarn_sow_query_manager",
    "start zarn_ast_engine",
    "start zarn_dynamic_topic_manager",
    "start zarn_diff_merge_manager",
    "start zarn_publish_engine",
    "start zarn_client_ref_manager",
    "start zarn_transport_filter_manager",
    "start zarn_message_queue_manager",
    "start zarn_transport_manager",
    "start zarn_message_pipeline",
    "start zarn_view_manager",
    "start zarn_conflated_topic_manager",
    "start zarn_union_topic_manager",
    "start zarn_aggregation_manager",
    "start zarn_pagination_manager",
    "start zarn_detached_sub_manager",
    "start zarn_sow_expiration_manager",
    "start zarn_file_operations",
    "start zarn_file_sync",
    "start zarn_tx_completion_manager",
    "start zarn_sowstats_manager",
    "start zarn_client_status_manager",
    "start zarn_heartbeat_manager",
    "start zarn_bookmark_sub_manager",
    "start zarn_client_ack_manager",
    "start zarn_client_session_manager",
    "start zarn_replication_manager",
    "start zarn_event_manager",
    "start zarn_numa",
    "start zarn_external_api_manager",
    "start zarn_topic_manager",
    "start zarn_on_startup_shutdown_manager",
    "start zarn_http_server",
    "start zarn_statistics_manager",
    "start zarn_module_info_map",
};
constexpr const char* kShutdownOrder[] = {
    "stop zarn_on_startup_shutdown_manager",
    "stop zarn_external_api_manager",
    "stop zarn_replication_manager",
    "stop zarn_message_queue_manager",
    "stop zarn_view_manager",
    "stop zarn_conflated_topic_manager",
    "stop zarn_union_topic_manager",
    "stop zarn_diff_merge_manager",
    "shutdown zarn_diff_merge_manager",
    "stop zarn_client_session_manager",
    "stop zarn_message_processor_manager",
    "shutdown zarn_transport_manager",
    "stop zarn_transport_filter_manager",
    "shutdown zarn_transport_filter_manager",
    "shutdown zarn_sow_expiration_manager",
    "shutdown zarn_dynamic_topic_manager",
    "stop zarn_sow_topic_store_manager",
    "stop zarn_sow_update_broadcaster",
    "stop zarn_global",
    "stop zarn_action_manager",
    "stop zarn_expression_udf_manager",
    "stop zarn_sow_query_manager",
    "stop zarn_publish_engine",
    "stop zarn_message_pipeline",
    "stop zarn_bookmark_sub_manager",
    "stop zarn_detached_sub_manager",
    "shutdown zarn_client_status_manager",
    "shutdown zarn_heartbeat_manager",
    "shutdown zarn_sowstats_manager",
    "shutdown zarn_view_creator",
    "shutdown zarn_conflated_topic_manager",
    "shutdown zarn_union_topic_manager",
    "shutdown zarn_view_manager",
    "shutdown zarn_detached_sub_manager",
    "shutdown zarn_aggregation_manager",
    "shutdown zarn_pagination_manager",
    "stop zarn_client_session_manager",
    "stop zarn_key_generator_manager",
    "shutdown zarn_message_processing_context",
    "shutdown zarn_subscription_registry",
    "shutdown zarn_client_ref_manager",
    "shutdown zarn_event_manager",
    "shutdown zarn_message_processor_manager",
    "shutdown zarn_http_server",
    "shutdown zarn_statistics_manager",
    "shutdown zarn_sow_topic_store_manager",
    "shutdown zarn_sow_update_broadcaster",
    "shutdown zarn_sow_query_manager",
    "shutdown zarn_sow_update_store_manager",
    "shutdown zarn_publish_engine",
    "shutdown zarn_sow_topic_enrichment",
    "shutdown zarn_regex_manager",
    "shutdown zarn_topic_metadata_manager",
    "shutdown zarn_topic_manager",
    "shutdown zarn_message_pipeline",
    "shutdown zarn_file_sync",
    "shutdown zarn_replication_manager",
    "shutdown zarn_client_session_manager",
    "shutdown zarn_client_ack_manager",
    "shutdown zarn_bookmark_sub_manager",
    "shutdown zarn_message_queue_manager",
    "shutdown zarn_external_api_manager",
    "shutdown zarn_key_generator_manager",
    "shutdown zarn_transport_manager",
    "shutdown zarn_transaction_manager",
    "shutdown zarn_tx_completion_manager",
    "shutdown zarn_file_operations",
    "shutdown zarn_memory_cache_manager",
    "shutdown zarn_thread_monitor",
    "shutdown zarn_numa",
    "shutdown zarn_sub_id_generator",
    "shutdown zarn_message_body_parser",
    "shutdown zarn_message_header_parser",
    "shutdown zarn_crc",
    "shutdown zarn_system",
    "shutdown zarn_global",
    "shutdown zarn_authid_entitlement_cache",
    "shutdown zarn_action_manager",
    "shutdown zarn_expression_udf_manager",
    "shutdown zarn_authenticator",
    "shutdown zarn_authentication",
    "shutdown zarn_entitlement",
    "shutdown zarn_message_type_manager",
    "shutdown zarn_protocol_manager",
    "shutdown zarn_module_manager",
    "shutdown zarn_ast_engine",
    "shutdown zarn_parallel",
    "shutdown zarn_sort_engine",
    "shutdown zarn_message_cache",
};
constexpr const char* kTerminateOrder[] = {
    "terminate zarn_subscription_registry",
    "terminate zarn_client_ref_manager",
    "terminate zarn_transport_manager",
    "terminate zarn_transport_filter_manager",
    "terminate zarn_event_manager",
    "terminate zarn_client_status_manager",
    "terminate zarn_heartbeat_manager",
    "terminate zarn_file_sync",
    "terminate zarn_http_server",
    "terminate zarn_regex_manager",
    "terminate zarn_message_body_parser",
    "terminate zarn_message_header_parser",
    "terminate zarn_message_processor_manager",
    "terminate zarn_publish_engine",
    "terminate zarn_conflated_topic_manager",
    "terminate zarn_union_topic_manager",
    "terminate zarn_sow_expiration_manager",
    "terminate zarn_sow_query_manager",
    "terminate zarn_sow_update_store_manager",
    "terminate zarn_sowstats_manager",
    "terminate zarn_dynamic_topic_manager",
    "terminate zarn_sow_topic_store_manager",
    "terminate zarn_sow_update_broadcaster",
    "terminate zarn_statistics_manager",
    "terminate zarn_sub_id_generator",
    "terminate zarn_topic_metadata_manager",
    "terminate zarn_topic_manager",
    "terminate zarn_view_manager",
    "terminate zarn_detached_sub_manager",
    "terminate zarn_client_session_manager",
    "terminate zarn_bookmark_sub_manager",
    "terminate zarn_message_queue_manager",
    "terminate zarn_key_generator_manager",
    "terminate zarn_replication_manager",
    "terminate zarn_transaction_manager",
    "terminate zarn_client_ack_manager",
    "terminate zarn_tx_completion_manager",
    "terminate zarn_tx_replay_state_manager",
    "terminate zarn_message_processing_context",
    "terminate zarn_message_pipeline",
    "terminate zarn_diff_merge_manager",
    "terminate zarn_message_type_manager",
    "terminate zarn_protocol_manager",
    "terminate zarn_aggregation_manager",
    "terminate zarn_pagination_manager",
    "terminate zarn_file_operations",
    "terminate zarn_thread_monitor",
    "terminate zarn_numa",
    "terminate zarn_crc",
    "terminate zarn_system",
    "terminate zarn_global",
    "terminate zarn_object_id_manager",
    "terminate zarn_expression_udf_manager",
    "terminate zarn_message_cache",
    "terminate zarn_bookmark_serializer",
    "terminate zarn_iso_timestamp",
    "terminate zarn_external_api_manager",
    "terminate zarn_sort_engine",
    "terminate zarn_parallel",
    "terminate zarn_authid_entitlement_cache",
    "terminate zarn_authenticator",
    "terminate zarn_authentication",
    "terminate zarn_entitlement",
    "terminate zarn_sow_topic_enrichment",
    "terminate zarn_xpath_value_set_traversal",
    "terminate zarn_action_manager",
    "terminate zarn_module_manager",
    "terminate zarn_trace",
    "terminate zarn_topic_manager",
    "terminate zarn_ast_engine",
    "shutdown zarn_logger",
};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <std::size_t N>
std::vector<std::string> list(const char* const (&items)[N]) {
  return {std::begin(items), std::end(items)};
}

// Stop, shutdown and terminate functions run only for modules whose init ran.
std::vector<std::string> withoutUninitialised(const std::vector<std::string>& events,
                                              const std::vector<std::string>& initialised) {
  std::vector<std::string> kept;
  for (const std::string& event : events) {
    const std::string name = event.substr(event.find(' ') + 1);
    const bool isInit = std::find(initialised.begin(), initialised.end(), "init " + name) != initialised.end();
    if (isInit) kept.push_back(event);
  }
  return kept;
}

std::string text(const zarn_string& s) { return std::string(s.data(), s.length()); }

TEST(zarn_engine_module_table, names_every_module_once_with_its_slots) {
  EXPECT_EQ(text(zarn::zarn_engine::moduleName(module_name_type::zarn_ast_engine)), "zarn_ast_engine");
  EXPECT_EQ(text(zarn::zarn_engine::moduleName(module_name_type::zarn_dynamic_topic_manager)),
            "zarn_dynamic_topic_manager");
  EXPECT_TRUE(zarn::zarn_engine::moduleName(static_cast<module_name_type>(74)).empty());
  EXPECT_TRUE(zarn::zarn_engine::moduleName(static_cast<module_name_type>(1000)).empty());

  zarn::zarn_engine_module_manager manager(std::make_unique<engine_test::fake_environment>(),
                                           &zarn::registerEngineModuleTable);
  EXPECT_EQ(manager.moduleCount(), 74u);
  const auto* logger = manager.find(zarn::engineModuleName(module_name_type::zarn_logger));
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(logger->init && logger->shutdown);
  EXPECT_FALSE(logger->start || logger->stop || logger->terminate);
  const auto* infoMap = manager.find(zarn::engineModuleName(module_name_type::zarn_module_info_map));
  ASSERT_NE(infoMap, nullptr);
  EXPECT_FALSE(infoMap->init || infoMap->start || infoMap->stop || infoMap->shutdown || infoMap->terminate);
}

TEST(zarn_engine_module_manager, a_second_registration_of_a_name_keeps_the_first) {
  engine_fixture engine;
  int second = 0;
  const zarn_string& name = zarn::engineModuleName(module_name_type::zarn_numa);
  engine.manager->registerModule(name, [&] { ++second; }, {}, {}, {}, {});
  EXPECT_EQ(engine.manager->moduleCount(), 74u);
  engine.manager->find(name)->init();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(engine.table.events(), std::vector<std::string>{"init zarn_numa"});
}

TEST(zarn_engine_module_manager, a_full_life_calls_the_four_orders_exactly) {
  bex::log_capture_sink sink;
  engine_fixture engine;
  engine.manager->init();
  EXPECT_TRUE(engine.manager->isInitComplete());
  EXPECT_EQ(engine.table.events(), list(kInitOrder));
  // The view creator and the module information map are the two modules no init step names.
  EXPECT_EQ(sink.count(bex::errors::EFF0007), 2u);

  engine.manager->start();
  EXPECT_EQ(zarn::zarn_global::instance::g_startupProgress.load(), 100u);
  engine.manager->shutdown();
  EXPECT_TRUE(engine.manager->isTerminated());
  EXPECT_EQ(zarn::zarn_global::instance::g_shutdownProgress.load(), 100u);

  const auto inits = list(kInitOrder);
  const auto expected = join(
      {inits, list(kStartOrder), withoutUninitialised(join({list(kShutdownOrder), list(kTerminateOrder)}), inits)});
  EXPECT_EQ(engine.table.events(), expected);
}

TEST(zarn_engine_module_manager, start_before_init_and_a_second_init_do_nothing) {
  engine_fixture engine;
  engine.manager->start();
  EXPECT_TRUE(engine.table.events().empty());
  engine.manager->init();
  const std::size_t afterInit = engine.table.events().size();
  engine.manager->init();
  EXPECT_EQ(engine.table.events().size(), afterInit);
}

TEST(zarn_engine_module_manager, progress_is_never_zero_once_a_step_ran) {
  engine_fixture engine;
  std::vector<std::uint32_t> seen;
  engine.table.on("init zarn_crc", [&] { seen.push_back(zarn::zarn_global::instance::g_startupProgress.load()); });
  engine.table.on("init zarn_logger", [&] { seen.push_back(zarn::zarn_global::instance::g_startupProgress.load()); });
  engine.manager->init();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GE(seen[1], 1u);
  EXPECT_LT(zarn::zarn_global::instance::g_startupProgress.load(), 100u);
}

TEST(zarn_engine_module_manager, a_clock_behind_the_stores_by_30_seconds_waits_it_out) {
  bex::log_capture_sink sink;
  engine_fixture engine;
  engine.environment->maxStored = engine.environment->micros.load() + 30'000'000;
  engine.manager->init();
  engine.manager->start();

  const auto lines = sink.texts(bex::errors::E000040);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_NE(lines.front().find("with 31 seconds remaining"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("with 1 seconds remaining"), std::string::npos) << lines.back();
  const std::string skew = lines.front().substr(0, lines.front().find(" seconds, sleep"));
  for (const std::string& line : lines) EXPECT_EQ(line.rfind(skew, 0), 0u) << line;
  EXPECT_EQ(zarn::zarn_global::instance::g_startupProgress.load(), 100u);
  engine.manager->shutdown();
}

using zarn_engine_module_manager_death_test = ::testing::Test;

TEST_F(zarn_engine_module_manager_death_test, a_clock_more_than_60_seconds_behind_ends_with_status_1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        engine.environment->maxStored = engine.environment->micros.load() + 61'000'000;
        engine.manager->init();
        engine.manager->start();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(zarn_engine_module_manager_death_test, an_unregistered_module_name_ends_at_once_with_status_255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine(static_cast<std::uint32_t>(module_name_type::zarn_trace));
        engine.manager->init();
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(zarn_engine_module_manager_death_test, a_shutdown_request_before_init_ends_at_once_with_its_code) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        engine.manager->shutdown_and_exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(zarn_engine_module_manager_death_test, a_shutdown_request_runs_the_whole_shutdown_then_exits_with_its_code) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine_fixture engine;
        engine.environment->beforeExit = [&](int) {
          std::fprintf(stderr, "terminated=%d\n", engine.manager->isTerminated() ? 1 : 0);
        };
        engine.manager->init();
        engine.manager->start();
        engine.manager->shutdown_and_exit(7);
      },
      ::testing::ExitedWithCode(7), "terminated=1\n");
}

}  // namespace
