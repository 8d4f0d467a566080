#include "toolkit/util/regex_suffix.h"

namespace bex::regex_detail {

namespace {

// Letters that, after a backslash, make a class or assertion escape rather than a literal or a
// back-reference; they also end any escape in progress.
bool isClassEscapeLetter(char c) noexcept {
  switch (c) {
    case 'B':
    case 'D':
    case 'H':
    case 'N':
    case 'S':
    case 'V':
    case 'W':
    case 'b':
    case 'd':
    case 'h':
    case 'n':
    case 'r':
    case 's':
    case 't':
    case 'v':
    case 'w':
      return true;
    default:
      return false;
  }
}

bool isAsciiAlnum(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isSuffixCharacter(char c) noexcept { return isAsciiAlnum(c) || c == '_' || c == '/'; }

bool hasInlineSetting(const char* pattern, std::size_t length) noexcept {
  for (std::size_t i = 0; i + 1 < length; ++i) {
    if (pattern[i] == '(' && (pattern[i + 1] == '?' || pattern[i + 1] == '*')) {
      return true;
    }
  }
  return false;
}

// True when every character before the final "$" leaves the pattern a plain concatenation whose last
// atom is literal text.
bool endsInPlainText(const char* pattern, std::size_t end) noexcept {
  bool escaped = false;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = pattern[i];
    if (isClassEscapeLetter(c)) {
      escaped = false;
    } else if (c == '|') {
      return false;
    } else if (c == '\\') {
      escaped = !escaped;
    } else if (escaped || c == '$') {
      return false;
    }
  }
  return !escaped;
}

std::size_t backslashesBefore(const char* pattern, std::size_t position) noexcept {
  std::size_t count = 0;
  while (position > count && pattern[position - count - 1] == '\\') {
    ++count;
  }
  return count;
}

}  // namespace

suffix_span findLiteralSuffix(const char* pattern, std::size_t length) noexcept {
  if (pattern == nullptr || length < 2 || pattern[length - 1] != '$') {
    return {};
  }
  const std::size_t end = length - 1;
  if (hasInlineSetting(pattern, end) || !endsInPlainText(pattern, end)) {
    return {};
  }
  std::size_t start = end;
  while (start > 0 && isSuffixCharacter(pattern[start - 1])) {
    --start;
  }
  // "\d" in x\dabc$ is a class, not the literal d.
  if (start < end && isAsciiAlnum(pattern[start]) && backslashesBefore(pattern, start) % 2 == 1) {
    ++start;
  }
  if (start == 0 || start == end) {
    return {};
  }
  return {start, end - start};
}

}  // namespace bex::regex_detail
