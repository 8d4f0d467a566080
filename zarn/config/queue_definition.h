#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// One message queue: a QueueDefinition, Queue, LocalQueue or GroupLocalQueue element, from the configuration
// file or published at run time. The queue's topic is fed by an underlying topic (literal or a regular
// expression); publishes to the queue itself go to its default publish target. Every child is read with its
// default, limits and checks; problems are reported, never thrown.
class tQueueDefinition : public zarn_config_node {
 public:
  explicit tQueueDefinition(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string UnderlyingTopic;
  zarn_config_string MessageType;
  zarn_config_string DefaultPublishTarget;
  zarn_config_string Filter;
  zarn_config_string Semantics;
  zarn_config_string FairnessModel;
  zarn_config_string ExpirationModel;
  zarn_config_string RecoveryPoint;
  zarn_config_string Leasing;
  zarn_config_interval LeasePeriod;
  zarn_config_interval Expiration;
  zarn_config_unsigned MaxBacklog;
  zarn_config_unsigned MaxPerSubscriptionBacklog;
  zarn_config_unsigned TargetQueueDepth;
  zarn_config_unsigned StatsInterval;
  // True exactly for a LocalQueue element.
  zarn_config_boolean LocalQueue;
  // Not valid when the queue follows the server-wide queue tuning.
  zarn_config_boolean FileBackedMetadata;
  zarn_config_unsigned MaxDeliveries;
  zarn_config_unsigned MaxCancels;
  zarn_config_interval MaxTransferRequestDelay;
  zarn_config_interval DeferredAckExpiration;
  // The projection that orders the queue's messages, stored with " AS /p" appended.
  zarn_config_string Priority;
  zarn_config_string InitialOwner;
  zarn_config_string BarrierExpression;
  zarn_config_string GroupLocalQueueDomain;

 private:
  void _readChildren();
  void _checkNameHasNoPattern() const;
  void _readRecoveryPoint();
  void _readSemanticsAndFairness();
  void _readLeasingAndExpiration();
  void _readDepthLimits();
  void _checkRequiredAndExpressions();
  void _applyTopicRules();
  void _readRemainingDefaults();
  void _checkDepthAgainstBacklog() const;
  void _checkOwnership() const;
  void _checkTargetDepthExclusions() const;
  // The member read from its child, then raised to the minimum; called only when the child was given.
  void _readWithMinimum(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& minimum);
  void _readWithMinimum(const zarn_string& key, zarn_config_interval& member, const zarn_string& minimum);
  // When the string child is absent or empty, the default; otherwise an error unless it is one of `allowed`.
  void _readChoice(const zarn_string& key, zarn_config_string& member, const zarn_string& defaultText,
                   const std::vector<zarn_string>& allowed, const char* errorText);

  bool _groupLocal = false;
};

}  // namespace zarn::zarn_config
