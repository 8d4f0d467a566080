#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex {

// What the statistics show of one log target: the head shared by every kind
// of target. Plain values; a copy shares the texts. The statistics store each
// record as one row whose columns carry these field names.
struct logging_info {
  std::uint64_t oid = 0;             // the target's address: unique among live targets
  zarn::zarn_string log_levels;      // "none", or the level names joined by ","
  zarn::zarn_string include_errors;  // identifiers joined by ","
  zarn::zarn_string exclude_errors;
  std::uint64_t bytes_written = 0;  // what each kind counts is told with the kind
};

// A standard output or standard error target.
struct console_logging_info : logging_info {
  std::int32_t target = 0;  // 0 standard output, 1 standard error
};

// A file or gzip-file target.
struct file_logging_info : logging_info {
  zarn::zarn_string file_name_mask;
  zarn::zarn_string file_name;           // the file last opened; empty before the first
  std::uint64_t rotation_threshold = 0;  // all bits set: no threshold
  std::uint64_t rotation = 0;            // opening attempts so far
};

// A syslog target.
struct syslog_logging_info : logging_info {
  zarn::zarn_string ident;
  std::int32_t logopt = 0;
  std::int32_t facility = 0;
};

}  // namespace bex
