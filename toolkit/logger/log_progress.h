#pragma once

#include <atomic>

namespace bex::_zarn_logger_detail {

// The thread monitor lives above the toolkit, so it hands the logger the
// function that marks progress of the calling thread (advancing its activity
// counter when the thread is monitored). Until it does, marking progress
// does nothing.
using progress_function = void (*)() noexcept;

extern std::atomic<progress_function> g_progressFunction;

inline void markProgress() noexcept {
    if (const progress_function mark = g_progressFunction.load(std::memory_order_relaxed)) mark();
}

}  // namespace bex::_zarn_logger_detail
