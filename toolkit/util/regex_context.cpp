#include "toolkit/util/regex_context.h"

#include <pthread.h>

#include "toolkit/util/system/abort.h"

namespace bex::regex_detail {

constinit thread_local pcre_context t_context;

namespace {

[[noreturn]] void outOfMemory() { bex::system::abort("allocate failed: out of memory"); }

void freeContext(pcre_context& context) noexcept {
  pcre2_match_data_free(context._pMatchData);
  pcre2_match_context_free(context._pMatchContext);
  pcre2_jit_stack_free(context._pJitStack);
  context = pcre_context{};
}

// Runs at thread end for a thread whose context exists. A context recreated during thread end (by
// another clean-up that matches) registers again, and the thread library runs this once more.
void releaseAtThreadEnd(void* context) noexcept { freeContext(*static_cast<pcre_context*>(context)); }

pthread_key_t threadEndKey() {
  static const pthread_key_t key = [] {
    pthread_key_t created;
    if (pthread_key_create(&created, &releaseAtThreadEnd) != 0) {
      bex::system::abort("pthread_key_create failed for the regular expression context");
    }
    return created;
  }();
  return key;
}

}  // namespace

void createContext() {
  pcre_context context;
  context._pJitStack = pcre2_jit_stack_create(kJitStackStartByteCount, kJitStackMaxByteCount, nullptr);
  context._pMatchContext = pcre2_match_context_create(nullptr);
  if (context._pJitStack == nullptr || context._pMatchContext == nullptr) {
    freeContext(context);
    outOfMemory();
  }
  pcre2_jit_stack_assign(context._pMatchContext, nullptr, context._pJitStack);
  if (pthread_setspecific(threadEndKey(), &t_context) != 0) {
    freeContext(context);
    outOfMemory();
  }
  t_context = context;
}

void recreateMatchData(const pcre2_code* code, std::uint32_t captureCount) {
  pcre2_match_data* matchData = pcre2_match_data_create_from_pattern(code, nullptr);
  if (matchData == nullptr) {
    outOfMemory();
  }
  pcre2_match_data_free(t_context._pMatchData);
  t_context._pMatchData = matchData;
  t_context._captureCount = captureCount;
}

void terminateThread() noexcept { freeContext(t_context); }

}  // namespace bex::regex_detail
