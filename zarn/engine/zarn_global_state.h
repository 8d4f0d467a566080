#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "toolkit/util/zarn_string.h"
#include "zarn/engine/zarn_global.h"

// The instance state's values that are not plain flags: written by `init` (or by their setters) and read
// through the accessors of zarn_global.h.
namespace zarn::zarn_global::_zarn_global_detail {

struct instance_identity {
  zarn_string name;
  zarn_string group;
  zarn_string nameHashAsString;
  zarn_string sourceGroupPreamble;
  zarn_string xmlSource;
  std::uint64_t nameHash = 0;
  std::uint64_t groupNameHash = 0;
  std::uint64_t sourceGroupNameHash = 0;
};

struct instance_state {
  instance_identity identity;
  zarn_string config;
  zarn_string proprietaryConfig;
  std::atomic<std::uint64_t> initialTxId{0};
  std::atomic<std::uint64_t> lastCompletedTxId{0};
  std::atomic<bool> isUsePreviousClient{false};
  // Guards the function against a replacement while another thread calls it.
  std::mutex unhealthyLock;
  instance::unhealthy_fatal_shutdown_function unhealthyFatalShutdown;
  char* argv0 = nullptr;
  std::uint64_t argv0ByteCount = 0;
};

instance_state& state();

}  // namespace zarn::zarn_global::_zarn_global_detail
