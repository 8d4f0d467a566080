#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/action_elements.h"
#include "zarn/config/admin_element.h"
#include "zarn/config/bootstrap_elements.h"
#include "zarn/config/config_fix.h"
#include "zarn/config/config_logging_target.h"
#include "zarn/config/config_proprietary.h"
#include "zarn/config/config_tuning.h"
#include "zarn/config/derived_topics.h"
#include "zarn/config/external_library_elements.h"
#include "zarn/config/module_elements.h"
#include "zarn/config/queue_definition.h"
#include "zarn/config/replication_destination.h"
#include "zarn/config/security_elements.h"
#include "zarn/config/topic_definition.h"
#include "zarn/config/transaction_log.h"
#include "zarn/config/transport_elements.h"
#include "zarn/config/value_map.h"
#include "zarn/config/view_definition.h"
#include "zarn/config/zarn_config_string.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn {

namespace _zarn_config_detail {
class _zarn_config_impl;
}

// The parsed configuration: every top-level setting as a typed value and every section as an element
// object. The process's instance is filled once at start-up and then read by every component without
// locks; another instance can be filled from a replication peer's configuration text.
class zarn_config_data {
 public:
  // Every member empty; defaults come from the extraction.
  zarn_config_data();
  ~zarn_config_data();
  zarn_config_data(const zarn_config_data&) = delete;
  zarn_config_data& operator=(const zarn_config_data&) = delete;

  // The process's instance; valid between zarn_config::init and zarn_config::terminate.
  static zarn_config_data& global();

  // Fills this instance from a configuration text that is not the process's own; true when the text was
  // parsed. Its errors go to the calling thread's sink.
  bool parse(const zarn_string& text);
  // True when `parse` kept a parsed document.
  bool isValid() const;
  // The text `parse` read, as printed after reading; empty without one.
  zarn_string asString() const;
  // True when `name` is, byte for byte, one of the configured message types.
  bool isValidMessageType(const zarn_string& name) const { return validMessageTypes.count(name) != 0; }
  // Adds the name of every entry of `messageTypes` to `validMessageTypes`.
  void initValidMessageTypeSet();

  // The top-level settings, named after the elements under the root that fill them.
  zarn_config::config_name_set validMessageTypes;
  zarn_config::zarn_config_string Name;
  zarn_config::zarn_config_string ProcessName;
  zarn_config::zarn_config_string Group;
  zarn_config::zarn_config_string Environment;
  zarn_config::zarn_config_string Description;
  zarn_config::zarn_config_boolean ConfigValidation;
  zarn_config::zarn_config_boolean RegexTopicSupport;
  zarn_config::zarn_config_boolean CustomThreadNames;
  zarn_config::zarn_config_boolean StringLiteralRawDefault;
  zarn_config::zarn_config_interval EngineHeartbeatInterval;
  zarn_config::zarn_config_interval StuckInstanceShutdownTimeout;
  zarn_config::zarn_config_interval SOWStatsInterval;
  zarn_config::zarn_config_string RequiredMinimumVersion;
  zarn_config::zarn_config_string SuggestedMinimumVersion;
  zarn_config::zarn_config_string MiniDumpDirectory;
  zarn_config::zarn_config_octal MiniDumpFileMask;
  // The process-wide maximum expiration of records: always "213503d", the most whole days that fit.
  zarn_config::zarn_config_interval maxExpiration;
  zarn_config::zarn_config_bytes MessageMemoryLimit;
  zarn_config::zarn_config_bytes MessageDiskLimit;
  zarn_config::zarn_config_string MessageDiskPath;
  zarn_config::zarn_config_interval ClientMessageAgeLimit;
  zarn_config::zarn_config_percent ClientMaxCapacity;

  // The sections, each an element or a list of elements in document order.
  zarn_config::tAdmin Admin;
  zarn_config::tBootstrap Bootstrap;
  zarn_config::tExternals Externals;
  zarn_config::tFIX FIX;
  std::vector<zarn_config::tTransport> transports;
  // The built-in message types, each replaced in place by a configured one of the same name, then the others.
  std::vector<zarn_config::tMessageType> messageTypes;
  // The built-in protocols followed by the configured ones.
  std::vector<zarn_config::tProtocol> protocols;
  std::vector<zarn_config::tModule> modules;
  std::vector<zarn_config::tDataSource> dataSources;
  std::vector<zarn_config::tTopicDefinition> topicDefinitions;
  std::vector<zarn_config::tViewDefinition> viewDefinitions;
  std::vector<zarn_config::tConflatedTopic> conflatedTopics;
  std::vector<zarn_config::tUnionTopic> unionTopics;
  std::vector<zarn_config::tQueueDefinition> queueDefinitions;
  std::vector<zarn_config::tReplicationDestination> replicationDestinations;
  std::vector<zarn_config::tLoggingTarget> loggingTargets;
  zarn_config::tTransactionLog TransactionLog;
  zarn_config::tAuthenticator Authenticator;
  zarn_config::tAuthentication Authentication;
  // The top-level entitlement: the fallback of elements without their own, and the replication entitlement
  // when no transport is a replication transport.
  zarn_config::tEntitlement Entitlement;
  std::vector<zarn_config::tAction> actions;
  std::vector<zarn_config::tFunction> functions;
  zarn_config::tTuning Tuning;
  zarn_config::tZARNProprietary ZARNProprietary;

  // The implementation object `parse` made; the global instance leaves it null.
  _zarn_config_detail::_zarn_config_impl* impl = nullptr;
};

}  // namespace zarn
