#include "toolkit/util/string_utils.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"

namespace zarn::_zarn_config_detail {

namespace {

// A monitoring agent injected into the process slows every thread down; it is only detected, never loaded.
constexpr const char* kMonitoringAgentLibrary = "libmonitoringagent.so";
constexpr const char* kMonitoringAgentWarning =
    "A monitoring agent is loaded into the process. This is not recommended and may reduce performance";

zarn_string decimal(std::uint64_t number) {
  char digits[24];
  return zarn_string(digits, bex::string_utils::convertInt(digits, number));
}

// An error below the minimum, else a warning below the recommended value.
void checkLimit(std::uint64_t value, std::uint64_t minimum, std::uint64_t recommended, const char* setting) {
  if (value < minimum) {
    zarn_config::error(setting + zarn_string(" is set less than the minimum of ") + decimal(minimum));
  } else if (value < recommended) {
    zarn_config::warning(setting + zarn_string(" is set less than the recommended value of ") + decimal(recommended));
  }
}

}  // namespace

void _zarn_config_impl::_checkHostEnvironment() {
  if (!zarn_config::g_isGlobalInit || _origin != text_origin::own_configuration) return;
  checkLimit(bex::system::maxFiles(), 262144, 2097152, "/proc/sys/fs/file-max");
  checkLimit(bex::system::maxUserLimitFiles(), 4096, 32768, "ulimit -n");
  if (bex::system::overcommitMemory() != 0) {
    zarn_config::warning("/proc/sys/vm/overcommit_memory is not set to the recommended value of 0");
  }
  // Asynchronous I/O serves only the transaction log.
  if (xpath_query(_document, "/ZARNConfig/TransactionLog").size() != 0) {
    checkLimit(bex::system::maxAIOs(), 8192, 32768, "/proc/sys/fs/aio-max-nr");
  }
  if (bex::system::transparent_hugepage().find("[always]") != zarn_string::npos) {
    zarn_config::warning(
        "/sys/kernel/mm/transparent_hugepage/enabled is not set to the recommended value of [madvise] or the "
        "acceptable value of [never]");
  }
  if (zarn_config::services().isLibraryLoaded(kMonitoringAgentLibrary)) zarn_config::warning(kMonitoringAgentWarning);
}

}  // namespace zarn::_zarn_config_detail
