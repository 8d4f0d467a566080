#include "toolkit/logger/targets/file_name_pattern.h"

#include <time.h>

#include <cstdio>

#include "toolkit/util/unit_parsers.h"

namespace bex::_file_logger_detail {

file_target_settings readFileTargetSettings(const target_settings& settings, const char* defaultMask,
                                            const char* defaultMaskWithThreshold) {
  file_target_settings result;
  std::uint64_t bytes = 0;
  if (string_utils::getNumericByteConstant(settingText(settings, "RotationThreshold"), bytes)) {
    result.rotationThreshold = bytes;
  }
  const zarn::zarn_string& mask = settingText(settings, "FileName");
  if (!mask.empty()) {
    result.fileNameMask = mask;
  } else {
    result.fileNameMask = result.rotationThreshold == no_rotation_threshold ? defaultMask : defaultMaskWithThreshold;
  }
  return result;
}

zarn::zarn_string expandFileNamePattern(const zarn::zarn_string& mask, std::uint64_t rotationCount, std::time_t now) {
  tm local;
  ::localtime_r(&now, &local);
  char expanded[4096];
  const std::size_t length = std::strftime(expanded, sizeof(expanded), mask.c_str(), &local);

  char count[24];
  const int countLength = std::snprintf(count, sizeof(count), "%.5lu", static_cast<unsigned long>(rotationCount));

  zarn::zarn_string name;
  for (std::size_t i = 0; i < length; ++i) {
    if (expanded[i] == '\n') {
      name.append(count, std::size_t(countLength));
    } else {
      name.append(expanded[i]);
    }
  }
  return name;
}

}  // namespace bex::_file_logger_detail
