#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_config_detail {

// Which file is read; it names the file in the error texts.
enum class config_file_kind { configuration, include };

// Reads the whole regular file at `path` into `text` in blocks of at most 4,096 bytes, up to the size it
// had when opened. On failure reports the error through zarn_config::error and returns false.
bool readConfigFile(const zarn_string& path, config_file_kind kind, zarn_string& text);

}  // namespace zarn::_zarn_config_detail
