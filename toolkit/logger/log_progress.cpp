#include "toolkit/logger/log_progress.h"

namespace bex::_zarn_logger_detail {

constinit std::atomic<progress_function> g_progressFunction{nullptr};

}  // namespace bex::_zarn_logger_detail
