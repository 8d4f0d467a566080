#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "toolkit/util/zarn_string.h"

// The texts that the file operations' messages carry.
namespace zarn::_zarn_file_operations_detail {

// "{st_dev = ...,st_ino = ...,...,st_ctime = ...}": every field of the record in decimal, the times in whole
// seconds.
zarn_string stat_string(const struct stat& status);

// Empty for 0; otherwise " (" the size in its largest whole unit ")", such as " (1GB)".
zarn_string size_suffix(std::uint64_t bytes);

}  // namespace zarn::_zarn_file_operations_detail
