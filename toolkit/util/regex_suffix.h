#pragma once

#include <cstddef>

namespace bex::regex_detail {

// Where a pattern's literal suffix lies inside the pattern; a length of 0 means it has none.
struct suffix_span {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The literal text that every subject matched by `pattern` must end with, found by a conservative scan:
// a pattern ending in "$" after a run of letters, digits, "_" and "/" (^orders/.*/fills$ gives /fills).
// Any construct the scan cannot reason about yields no suffix: an alternation, an earlier "$", a
// backslash escape other than a character-class or boundary letter, a run that reaches the start of the
// pattern, and inline settings ("(?" and "(*", which can switch on caseless matching or change what
// "$" accepts). So a subject that lacks the suffix can never match.
suffix_span findLiteralSuffix(const char* pattern, std::size_t length) noexcept;

}  // namespace bex::regex_detail
