#pragma once

#include <cstdint>
#include <ctime>

#include "toolkit/logger/targets/target_settings.h"
#include "toolkit/util/zarn_string.h"

namespace bex::_file_logger_detail {

// The rotation threshold that means "never rotate on size".
inline constexpr std::uint64_t no_rotation_threshold = ~std::uint64_t(0);

// Where a file target's files go and when it leaves one for the next.
struct file_target_settings {
  std::uint64_t rotationThreshold = no_rotation_threshold;
  zarn::zarn_string fileNameMask;
};

// Reads "RotationThreshold" (a byte count with an optional K, M, G or T unit;
// anything else means no threshold) and "FileName" (a strftime pattern with
// "%n" for the rotation count). Without a FileName the default pattern is
// `defaultMask`, or `defaultMaskWithThreshold` when a threshold is set.
file_target_settings readFileTargetSettings(const target_settings& settings, const char* defaultMask,
                                            const char* defaultMaskWithThreshold);

// The file name for `now` and the rotation count: the pattern expanded by
// strftime in local time (empty when the expansion exceeds 4095 characters),
// every newline, which is what strftime makes of "%n", replaced by the
// count in at least five zero-padded digits.
zarn::zarn_string expandFileNamePattern(const zarn::zarn_string& mask, std::uint64_t rotationCount, std::time_t now);

}  // namespace bex::_file_logger_detail
