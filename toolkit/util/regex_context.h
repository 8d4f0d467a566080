#pragma once

#include <cstdint>

#include "toolkit/util/pcre2_config.h"

// Per-thread scratch for matching regular expressions: a JIT stack, a match context that carries it and
// one match data block, shared by every pattern the thread matches, so that a match allocates nothing once
// the thread has matched its widest pattern.
//
// Everything here works on the calling thread's own context; no function touches another thread's. The
// context is created on first use and freed when the thread ends or calls `terminateThread`; a thread that
// matches again after either gets a fresh context, which is freed again at its end.
namespace bex::regex_detail {

inline constexpr std::size_t kJitStackStartByteCount = 32768;
inline constexpr std::size_t kJitStackMaxByteCount = 1048576;

struct pcre_context {
  pcre2_jit_stack* _pJitStack = nullptr;
  pcre2_match_data* _pMatchData = nullptr;
  pcre2_match_context* _pMatchContext = nullptr;  // null while the thread has no context
  std::uint32_t _captureCount = 0;                // capture groups the match data was made for
};

extern constinit thread_local pcre_context t_context;

// Creates the calling thread's context (JIT stack, match context) and arranges its release at thread end.
void createContext();
// Replaces the thread's match data by one sized for `code`, which has `captureCount` capture groups.
void recreateMatchData(const pcre2_code* code, std::uint32_t captureCount);
// Frees the calling thread's context; the next match creates a new one.
void terminateThread() noexcept;

inline pcre_context& threadContext() {
  if (t_context._pMatchContext == nullptr) [[unlikely]] {
    createContext();
  }
  return t_context;
}

// The calling thread's JIT stack.
inline pcre2_jit_stack* getJitStack() { return threadContext()._pJitStack; }

// The calling thread's match data, first recreated from `code` when it was made for fewer capture groups.
inline pcre2_match_data* getMatchData(const pcre2_code* code, std::uint32_t captureCount) {
  pcre_context& context = threadContext();
  if (context._pMatchData == nullptr || context._captureCount < captureCount) [[unlikely]] {
    recreateMatchData(code, captureCount);
  }
  return context._pMatchData;
}

}  // namespace bex::regex_detail
