#include "toolkit/util/regex.h"

#include <cstring>
#include <memory>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/pcre_stack_guard.h"
#include "toolkit/util/regex_context.h"
#include "toolkit/util/regex_suffix.h"
#include "toolkit/util/system/abort.h"

namespace bex {

namespace {

struct compile_context_deleter {
  void operator()(pcre2_compile_context* context) const noexcept { pcre2_compile_context_free(context); }
};

std::uint64_t patternInfo(const pcre2_code* code, std::uint32_t what) {
  std::size_t value = 0;
  pcre2_pattern_info(code, what, &value);
  return value;
}

std::uint32_t captureCountOf(const pcre2_code* code) {
  std::uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

}  // namespace

regex::~regex() {
  pcre2_code_free(_pCode);
  if (_pSuffix != _inlineSuffix) {
    bex::deallocate(_pSuffix);
  }
}

bool regex::_init(const char* pattern, unsigned long length) {
  if (_pCode != nullptr) {
    return true;
  }
  _flags = 0;
  if (pattern == nullptr) {
    return false;
  }
  pcre_stack_guard guard = pcre_stack_guard::forCallingThread();
  // pcre2_compile's own frame is large: on a nearly full stack it would overflow before PCRE2 first
  // consults the guard, so the guard's rule is applied once here as well.
  if (pcre_stack_guard::guardCallback(0, &guard) != 0) {
    _flags |= kStackExhausted;
    return false;
  }
  const std::unique_ptr<pcre2_compile_context, compile_context_deleter> context(pcre2_compile_context_create(nullptr));
  if (context == nullptr) {
    bex::system::abort("allocate failed: out of memory");
  }
  pcre2_set_compile_recursion_guard(context.get(), &pcre_stack_guard::guardCallback, &guard);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  _pCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), length, 0, &errorCode, &errorOffset, context.get());
  if (!guard.hasRoom()) {
    _flags |= kStackExhausted;
  }
  if (_pCode == nullptr) {
    return false;
  }
  _captureCount = captureCountOf(_pCode);
  if (pcre2_jit_compile(_pCode, PCRE2_JIT_COMPLETE) == 0) {
    _flags |= kJitCompiled;
  }
  const regex_detail::suffix_span suffix = regex_detail::findLiteralSuffix(pattern, length);
  if (suffix.length != 0) {
    _keepSuffix(pattern + suffix.offset, suffix.length);
  }
  return true;
}

void regex::_keepSuffix(const char* suffix, std::size_t length) {
  _pSuffix = length <= kInlineSuffixLength ? _inlineSuffix : static_cast<char*>(bex::allocate(length + 1));
  std::memcpy(_pSuffix, suffix, length);
  _pSuffix[length] = '\0';
  _suffixLength = length;
}

int regex::_run(const char* subject, unsigned long length, unsigned long startOffset) const {
  if (_pCode == nullptr) {
    return PCRE2_ERROR_NOMATCH;
  }
  pcre2_match_data* matchData = regex_detail::getMatchData(_pCode, _captureCount);
  const auto text = reinterpret_cast<PCRE2_SPTR>(subject);
  if (_flags & kJitCompiled) {
    return pcre2_jit_match(_pCode, text, length, startOffset, 0, matchData, regex_detail::t_context._pMatchContext);
  }
  return pcre2_match(_pCode, text, length, startOffset, 0, matchData, nullptr);
}

bool regex::match(const char* subject, unsigned long length) const {
  return _mayMatch(subject, length) && _run(subject, length, 0) >= 0;
}

bool regex::match(const char* subject, unsigned long length, unsigned long startOffset) const {
  return _mayMatch(subject, length) && _run(subject, length, startOffset) >= 0;
}

bool regex::match(const char* subject, unsigned long length, int& result) const {
  if (!_mayMatch(subject, length)) {
    result = PCRE2_ERROR_NOMATCH;
    return false;
  }
  if (_pCode == nullptr) {
    return false;
  }
  result = _run(subject, length, 0);
  return result >= 0;
}

int regex::match(const char* subject, unsigned long length, unsigned long startOffset,
                 regex_ovector_data& ovector) const {
  const int result = _run(subject, length, startOffset);
  if (result >= 0) {
    pcre2_match_data* matchData = regex_detail::t_context._pMatchData;
    ovector.pairCount = pcre2_get_ovector_count(matchData);
    ovector.pOvector = pcre2_get_ovector_pointer(matchData);
  }
  return result;
}

std::uint64_t regex::allocatedByteCount() const {
  if (_pCode == nullptr) {
    return 0;
  }
  std::uint64_t byteCount = patternInfo(_pCode, PCRE2_INFO_SIZE);
  if (_flags & kJitCompiled) {
    byteCount += patternInfo(_pCode, PCRE2_INFO_JITSIZE);
  }
  return byteCount;
}

void regex::threadTerminate() noexcept { regex_detail::terminateThread(); }

}  // namespace bex
