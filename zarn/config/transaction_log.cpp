#include "zarn/config/transaction_log.h"

#include <cerrno>
#include <string>

#include "toolkit/util/string_utils.h"
#include "toolkit/util/unit_parsers.h"
#include "zarn/config/config_services.h"
#include "zarn/config/config_topic_identity.h"
#include "zarn/config/journal_write_test.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

namespace {

constexpr std::uint64_t kCacheShareOfMemoryPercent = 10;

zarn_string location(std::uint64_t line) { return getConfigLocation(line); }

zarn_string systemText(int error) {
  char text[256];
  return zarn_string(text, bex::string_utils::strerror(text, sizeof text, error));
}

// Why a directory that opened could not take the test writes.
zarn_string writeFailureText(const journal_write_result& result) {
  if (result.writeError == ENOSPC) return " does not have space available.";
  if (result.writeError == EPERM) return " does not have correct permissions.";
  if (result.granularity != 0) {
    return " does not support 512-byte write granularity (check device sector size, it supports " +
           zarn_string(std::to_string(result.granularity).c_str()) + ".)";
  }
  return " does not have space available, correct permissions, or alignment.";
}

}  // namespace

tTransactionLogTopic::tTransactionLogTopic(xmlNodePtr node)
    : zarn_config_node(node), Name(values["Name"]), MessageType(values["MessageType"]) {
  const zarn_string described = "Topic '" + Name.value + "' of type '" + MessageType.value + "' on " + location(line);
  if (values["Indexing"].set) {
    error(described + " is attempting to use selective tx topic indexing which is not currently supported.");
  }
  missingElementError("Name", Name.set);
  checkTopicName(Name);
  missingElementError("MessageType", MessageType.set);
  checkMessageType(MessageType);
  if (_zarn_config_detail::isStatisticsTopic(Name.value)) {
    warning(described + " is an internal ZARN topic and will not be recorded in the transaction log.");
  }
}

tTransactionLog::tTransactionLog(xmlNodePtr node) : zarn_config_node(node, {"Topic"}) {
  _readChildren();
  _limitCompressedJournalCache();
  _readJournalSize();
  if (NameInUsePreference.set && NameInUsePreference.value == "previous") {
    services().setNameInUsePreference(NameInUsePreference.value);
  }
  if (present) _readJournal();
}

void tTransactionLog::_readChildren() {
  JournalDirectory = values["JournalDirectory"];
  JournalArchiveDirectory = values["JournalArchiveDirectory"];
  MetadataIndexing = values["MetadataIndexing"];
  PreallocatedJournalFiles = zarn_config_unsigned(values["PreallocatedJournalFiles"]);
  JournalSize = zarn_config_bytes(values["JournalSize"]);
  BatchSize = zarn_config_unsigned(values["BatchSize"]);
  FlushInterval = zarn_config_interval(values["FlushInterval"]);
  MaxFlushRequestTimeout = zarn_config_interval(values["MaxFlushRequestTimeout"]);
  ODirect = zarn_config_boolean(values["O_DIRECT"]);
  TxCheckpointEnabled = zarn_config_boolean(values["TxCheckpointEnabled"]);
  CompressedJournalCacheMemoryLimit = zarn_config_bytes(values["CompressedJournalCacheMemoryLimit"]);
  NameInUsePreference = values["NameInUsePreference"];
  InactiveClientAckExpiration = zarn_config_interval(values["InactiveClientAckExpiration"]);
  if (present) {
    topics = zarn_config_node_vector<tTransactionLogTopic>(xmlNode, "./Topic");
    values["Topic"];
  }
}

void tTransactionLog::_limitCompressedJournalCache() {
  const std::uint64_t share = services().memoryTotalAtInit() * kCacheShareOfMemoryPercent / 100;
  values.getBytes("CompressedJournalCacheMemoryLimit", CompressedJournalCacheMemoryLimit,
                  zarn_string(std::to_string(share).c_str()));
  // The whole memory in its largest whole binary unit, which is how the warning quotes it.
  values.enforceMaximumBytes("CompressedJournalCacheMemoryLimit", CompressedJournalCacheMemoryLimit,
                             bex::string_utils::sizeAsString(share * (100 / kCacheShareOfMemoryPercent)));
  values.enforceMinimumBytes("CompressedJournalCacheMemoryLimit", CompressedJournalCacheMemoryLimit, "0");
}

void tTransactionLog::_readJournalSize() {
  if (JournalSize.valid) return;
  const zarn_config_string minimum = values["MinJournalSize"];
  JournalSize = zarn_config_bytes(minimum);
  // The older name stands in for JournalSize, so the reader and the limit below see it.
  if (JournalSize.valid) values.add("JournalSize", minimum);
}

void tTransactionLog::_readJournal() {
  missingElementError("JournalDirectory", JournalDirectory.set);
  _checkDirectories();
  values.getUnsigned("PreallocatedJournalFiles", PreallocatedJournalFiles, "2");
  values.enforceMinimumUnsigned("PreallocatedJournalFiles", PreallocatedJournalFiles, "1");
  values.getBytes("JournalSize", JournalSize, "1GB");
  values.enforceMinimumBytes("JournalSize", JournalSize, "10MB");
  values.getString("MetadataIndexing", MetadataIndexing, "persistent");
  if (isValidationEnabled() && BatchSize.valid) {
    warning(_messagePrefix(BatchSize.name, BatchSize.line) + " has been deprecated. Ignoring.");
  }
  values.getInterval("FlushInterval", FlushInterval, "100ms");
  values.enforceMinimumInterval("FlushInterval", FlushInterval, "1us");
  values.enforceMaximumInterval("FlushInterval", FlushInterval, "100ms");
  values.getInterval("MaxFlushRequestTimeout", MaxFlushRequestTimeout, "3ms");
  values.enforceMinimumInterval("MaxFlushRequestTimeout", MaxFlushRequestTimeout, "1ms");
  values.enforceMaximumInterval("MaxFlushRequestTimeout", MaxFlushRequestTimeout, "100ms");
  values.getBoolean("O_DIRECT", ODirect, "enabled");
  values.getBoolean("TxCheckpointEnabled", TxCheckpointEnabled, "true");
  _checkTopicsDistinct();
  validateJournalDirectory(JournalDirectory, ODirect);
  values.getInterval("InactiveClientAckExpiration", InactiveClientAckExpiration, "213503d");
  values.enforceMinimumInterval("InactiveClientAckExpiration", InactiveClientAckExpiration, "1s");
  values.enforceMaximumInterval("InactiveClientAckExpiration", InactiveClientAckExpiration, "213503d");
}

void tTransactionLog::_checkDirectories() {
  createPath(JournalDirectory);
  createPath(JournalArchiveDirectory);
  // Without an archive directory there is nothing to compare.
  if (JournalArchiveDirectory.value.empty() || JournalDirectory.value != JournalArchiveDirectory.value) return;
  warning("JournalDirectory '" + JournalDirectory.value + "' and JournalArchiveDirectory '" +
          JournalArchiveDirectory.value + "' on " + location(line) + " are the same location.");
}

void tTransactionLog::_checkTopicsDistinct() const {
  if (!isValidationEnabled()) return;
  for (const tTransactionLogTopic& outer : topics) {
    for (const tTransactionLogTopic& inner : topics) {
      if (outer.line == inner.line || !_zarn_config_detail::isSameTopic(outer.values, inner.values, "Name")) continue;
      error(outer.name + " must have a distinct Topic and MessageType, however duplicates were found on " +
            location(outer.line) + " and " + location(inner.line) + ".");
    }
  }
}

void tTransactionLog::validateJournalDirectory(const zarn_config_string& directory,
                                               const zarn_config_boolean& direct) const {
  if (!isValidationEnabled() || !directory.set) return;
  const journal_write_result result = testJournalWrites(directory.value, direct._value);
  const zarn_string prefix = _messagePrefix(directory.name, directory.line);
  if (result.openError != 0) {
    const zarn_string reason =
        result.openError == EINVAL ? zarn_string("O_DIRECT may not be supported") : systemText(result.openError);
    error(prefix + " does not appear to be a valid directory path (" + reason + ").");
    return;
  }
  if (!result.written) error(prefix + writeFailureText(result));
}

}  // namespace zarn::zarn_config
