#pragma once

#include <sys/stat.h>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/strerror.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/storage/zarn_file_calls.h"
#include "zarn/storage/zarn_file_operations_text.h"

// The message patterns that several file operations share.
namespace zarn::_zarn_file_operations_detail {

// Logs 2C-0022 "unknown exception": the operations catch everything, report it and return their failure.
void logException();

// A failure message with the state of the file's directory: `withStatus` gets the directory's
// `stat_string` when it can be read, `withStatError` the text of the stat's error otherwise.
template <class WithStatus, class WithStatError>
void logWithDirectory(const file_calls& calls, const zarn_string& directory, const WithStatus& withStatus,
                      const WithStatError& withStatError) {
  struct stat status {};
  if (calls.stat(directory.c_str(), &status) == 0) {
    withStatus(stat_string(status));
  } else {
    withStatError(bex::error::strerror(errno));
  }
}

}  // namespace zarn::_zarn_file_operations_detail
