#pragma once

#include <cstddef>

namespace bex::_zarn_logger_detail {

// Writes all `length` bytes to standard error with write(2), retrying after
// interruptions and partial writes; gives up silently when the stream is
// closed or broken, since there is nowhere left to report that.
void writeToStderr(const void* data, std::size_t length);

}  // namespace bex::_zarn_logger_detail
