#include "toolkit/logger/log_progress.h"

namespace bex::_zarn_logger_detail {

constinit std::atomic<progress_function> g_progressFunction{nullptr};
constinit std::atomic<const thread_registration_functions*> g_registrationFunctions{nullptr};

}  // namespace bex::_zarn_logger_detail
