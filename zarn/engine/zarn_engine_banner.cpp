// The logger's start at init: its targets, the banner, the configuration and the host description.
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/system.h"
#include "zarn/engine/zarn_config_log_text.h"
#include "zarn/engine/zarn_engine_environment.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/engine/zarn_version.h"

namespace zarn {

namespace {

zarn_string support(bool supported) { return supported ? zarn_string("supported") : zarn_string("not supported"); }

void logHostDescription() {
  namespace cpu = bex::system::cpu;
  bex::zarn_logger::log(bex::errors::E000004(
      bex::system::uname(), cpu::brandString(), cpu::socketCount(), cpu::physicalCoreCount(), cpu::virtualCoreCount(),
      cpu::schedulerAffinityCoreCount(), cpu::coreFrequency(), support(cpu::isRDTSCP()), support(cpu::isConstantTSC()),
      support(cpu::isCompareExchange16b()), support(cpu::isSSE42()), support(cpu::isPCLMULQDQ()),
      bex::system::hugePageByteCount(), bex::system::hugePageCount()));
}

}  // namespace

void zarn_engine_environment::startLogger(const zarn_string& configText) {
  // STAND-IN: each configured logging target is handed to the logger here once the configuration lists them.
  bex::zarn_logger::start();
  bex::zarn_logger::log(bex::errors::E000001(zarn_string(zarn_get_version()), zarn_string(__DATE__ " " __TIME__)));
  bex::zarn_logger::log(bex::errors::E000030(maskedConfigText(configText)));
  zarn_global::instance::log();
  logHostDescription();
  bex::zarn_logger::log(bex::errors::E000032(bex::system::limits::ulimit()));
  bex::zarn_logger::flush();
}

}  // namespace zarn
