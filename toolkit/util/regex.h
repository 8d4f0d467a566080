#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/pcre2_config.h"

namespace bex {

// The offsets of a match: `pairCount` pairs of start and end offsets. It points into the calling thread's
// match data and is valid until that thread's next match.
struct regex_ovector_data {
  std::uint64_t pairCount = 0;
  const PCRE2_SIZE* pOvector = nullptr;
};

// A compiled regular expression (PCRE2, 8-bit, default options), matched by topic subscriptions, SOW topic
// patterns and transport filters.
//
// The creator compiles it once with `_init` on one thread; afterwards it is immutable and any number of
// threads may match it at once, usually sharing it through `bex::intrusive_pointer`. Matching takes no lock
// and, in the steady state, allocates nothing: the scratch memory is the calling thread's (see
// regex_context.h), and a thread calls `threadTerminate` before it ends.
//
// A pattern that ends in a literal run before "$" (^orders/.*/fills$) keeps that run as its suffix; a
// subject longer than the suffix that does not end with it is rejected without entering PCRE2. The check
// is skipped where "$" may accept a final newline, so it never changes a result.
//
// `_init`, the two-argument `match` and the destructor are exported to the plug-ins with these exact
// argument lists.
class regex {
 public:
  // Bits of `flags()`.
  static constexpr std::uint64_t kJitCompiled = 1;
  // Compiling stopped because the thread's stack was nearly used up; a thread with a larger stack can
  // compile the pattern.
  static constexpr std::uint64_t kStackExhausted = 2;
  // Suffixes up to this length live inside the object.
  static constexpr std::size_t kInlineSuffixLength = 22;

  regex() noexcept = default;
  regex(const regex&) = delete;
  regex& operator=(const regex&) = delete;
  ~regex();

  // Compiles the pattern once; true when a compiled pattern is held (a second call changes nothing). A
  // rejected pattern leaves the object uncompiled, and every match then reports no match.
  bool _init(const char* pattern, unsigned long length);

  // Whether the pattern matches the subject; PCRE2 errors count as no match.
  bool match(const char* subject, unsigned long length) const;
  // The same, starting at `startOffset`.
  bool match(const char* subject, unsigned long length, unsigned long startOffset) const;
  // As the first form; stores PCRE2's result code in `result` (-1 when the suffix rejected the subject;
  // nothing when no pattern is compiled).
  bool match(const char* subject, unsigned long length, int& result) const;
  // Runs PCRE2 without the suffix check and returns its result code (-1 when no pattern is compiled);
  // fills `ovector` when the code is 0 or more.
  int match(const char* subject, unsigned long length, unsigned long startOffset, regex_ovector_data& ovector) const;

  // Bytes of the compiled pattern and its JIT code; 0 when not compiled.
  std::uint64_t allocatedByteCount() const;

  // Frees the calling thread's match data, match context and JIT stack.
  static void threadTerminate() noexcept;

  bool isCompiled() const noexcept { return _pCode != nullptr; }
  std::uint64_t flags() const noexcept { return _flags; }
  std::uint32_t captureCount() const noexcept { return _captureCount; }
  const pcre2_code* code() const noexcept { return _pCode; }
  // The literal suffix (NUL-ended) and its length; empty when the pattern has none.
  const char* suffix() const noexcept { return _suffixLength != 0 ? _pSuffix : ""; }
  std::uint64_t suffixLength() const noexcept { return _suffixLength; }

  // Counted by `bex::intrusive_pointer`.
  atomic<std::int32_t> _refs;

 private:
  // False when the suffix proves that the subject cannot match.
  bool _mayMatch(const char* subject, unsigned long length) const noexcept {
    if (_suffixLength == 0 || length <= _suffixLength || subject[length - 1] == '\n') {
      return true;
    }
    const char* tail = subject + length - _suffixLength;
    for (std::uint64_t i = 0; i < _suffixLength; ++i) {
      if (tail[i] != _pSuffix[i]) {
        return false;
      }
    }
    return true;
  }
  // PCRE2's result code for the subject from `startOffset`; -1 when no pattern is compiled.
  int _run(const char* subject, unsigned long length, unsigned long startOffset) const;
  void _keepSuffix(const char* suffix, std::size_t length);

  std::uint32_t _captureCount = 0;
  pcre2_code* _pCode = nullptr;
  std::uint64_t _flags = 0;
  std::uint64_t _suffixLength = 0;
  char* _pSuffix = nullptr;
  char _inlineSuffix[24] = {};
};

}  // namespace bex
