#include "zarn/engine/zarn_global.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cstring>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/core/zarn_constants.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/zarn_global_state.h"

namespace zarn::zarn_global {

namespace _zarn_global_detail {

instance_state& state() {
  static instance_state value;
  return value;
}

}  // namespace _zarn_global_detail

namespace instance {

namespace {

using _zarn_global_detail::state;

constexpr double kNanosecondsPerSecond = 1e9;

bool moveState(std::atomic<std::uint64_t>& word, std::uint64_t from, std::uint64_t to) {
  return word.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

void readTopicSettings(const zarn_config_data& data) {
  const double maxExpirationSeconds = static_cast<double>(data.maxExpiration.value) / kNanosecondsPerSecond;
  topic::g_maxExpirationTime.store(
      static_cast<std::int64_t>(static_cast<double>(bex::system::time::now()) + maxExpirationSeconds));
  // An unset setting keeps the start value until the configuration supplies its default.
  if (data.RegexTopicSupport._isValid) topic::isRegexEnabled.store(data.RegexTopicSupport._value);
  // STAND-IN: the configuration SOW topic setting is not read yet; once it is, a non-empty one gives 2.
  topic::g_dynamicSOWState.store(1);
}

}  // namespace

void init() {
  if (!moveState(g_runState, 1, 0)) return;
  g_isShutdown.store(false);
  g_isShutdownInitiated.store(false);
  g_isPipelineShutdown.store(false);
  g_isInitComplete.store(false);
  // STAND-IN: the transaction log's TxCheckpointEnabled is copied into g_isTxCheckpointEnabled once the
  // transaction log's configuration is read; until then it keeps its start value.
  const zarn_config_data& data = zarn_config_data::global();
  _zarn_global_detail::setIdentity(data.Name.value, data.Group.value);
  state().config = zarn_config::asString();
  state().proprietaryConfig = zarn_config::asProprietaryString();
  sse42::g_isEnabled.store(bex::system::cpu::isSSE42());
  readTopicSettings(data);
}

std::uint64_t start() {
  std::uint64_t found = 1;
  g_runState.compare_exchange_strong(found, 0, std::memory_order_acq_rel);
  return found;
}

void stop() {
  if (moveState(g_runState, 0, 1)) g_isShutdown.store(true);
}

void initiateShutdown() {
  bool expected = false;
  if (!g_isShutdownInitiated.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
  zarn_thread_monitor::initiateShutdown();
  bex::zarn_logger::initiateShutdown();
}

void initComplete() { g_isInitComplete.store(true); }
void pipelineShutdown() { g_isPipelineShutdown.store(true); }

void log() {
  bex::zarn_logger::log(bex::errors::E000002(name()));
  bex::zarn_logger::log(bex::errors::E000054(nameHash()));
  bex::zarn_logger::log(bex::errors::E000033(group()));
}

const zarn_string& config() { return state().config; }
const zarn_string& proprietaryConfig() { return state().proprietaryConfig; }

void setInitialTxId(std::uint64_t id) { state().initialTxId.store(id); }
std::uint64_t initialTxId() { return state().initialTxId.load(); }
void setLastCompletedTxId(std::uint64_t id) { state().lastCompletedTxId.store(id); }
std::uint64_t lastCompletedTxId() { return state().lastCompletedTxId.load(); }
void setMaxTxByteCount(std::uint64_t count) { g_maxTxByteCount.store(count); }

void setNameInUsePreference(const zarn_string& text) {
  if (text == zarn_constants::previous) state().isUsePreviousClient.store(true);
}
bool isUsePreviousClient() { return state().isUsePreviousClient.load(); }

void setUnhealthyFatalShutdownFunction(const unhealthy_fatal_shutdown_function& function) {
  std::lock_guard guard(state().unhealthyLock);
  state().unhealthyFatalShutdown = function;
}

void unhealthyFatalShutdown() {
  unhealthy_fatal_shutdown_function function;
  {
    std::lock_guard guard(state().unhealthyLock);
    function = state().unhealthyFatalShutdown;
  }
  if (function) function();
}

void setArgv0(char* argv0, std::uint64_t byteCount) {
  state().argv0 = argv0;
  state().argv0ByteCount = byteCount;
}

void setProcessName(const zarn_string& processName) {
  char* const area = state().argv0;
  const std::uint64_t areaLength = state().argv0ByteCount;
  if (area != nullptr) {
    const std::uint64_t copied = std::min<std::uint64_t>(processName.length(), areaLength);
    std::memcpy(area, processName.data(), copied);
    std::memset(area + copied, ' ', areaLength - copied);
  }
  ::prctl(PR_SET_NAME, processName.c_str());
}

void enableHugePages() { g_isHugePagesEnabled.store(true); }
void disableHugePages() { g_isHugePagesEnabled.store(false); }
bool isHugePagesEnabled() { return g_isHugePagesEnabled.load() && bex::system::isHugePagesSupported(); }

bool startBootstrap() { return moveState(g_bootstrapRunState, 1, 0); }
bool stopBootstrap() { return moveState(g_bootstrapRunState, 0, 1); }

}  // namespace instance

}  // namespace zarn::zarn_global
