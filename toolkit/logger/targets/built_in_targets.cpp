#include "toolkit/logger/targets/built_in_targets.h"

#include "toolkit/logger/targets/console_logger.h"
#include "toolkit/logger/targets/file_logger.h"
#include "toolkit/logger/targets/gzip_logger.h"
#include "toolkit/logger/targets/syslog_logger.h"

namespace bex {

const target_factory_entry built_in_target_factories[5] = {
    {"file", &file_logger::factory},      {"gzip", &gzip_logger::factory},     {"stdout", &console_logger::factory},
    {"stderr", &console_logger::factory}, {"syslog", &syslog_logger::factory},
};

}  // namespace bex
