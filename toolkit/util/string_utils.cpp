#include "toolkit/util/string_utils.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "toolkit/util/fast_itoa.h"

namespace bex::string_utils {

namespace {

template <typename Convert>
zarn::zarn_string convertBytes(const zarn::zarn_string& text, Convert convert) {
  zarn::zarn_string result(text.data(), text.size());
  char* out = &result[0];
  for (std::size_t i = 0; i < result.size(); ++i) {
    out[i] = static_cast<char>(convert(static_cast<unsigned char>(out[i])));
  }
  return result;
}

}  // namespace

std::size_t convertInt(char* buffer, uint64_t value) noexcept {
  return static_cast<std::size_t>(fast_itoa::ltoa(buffer, value) - buffer);
}

std::size_t strerror(char* buffer, std::size_t size, int err) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  const char* text = ::strerror_r(err, buffer, size);
  if (text != buffer) {
    const std::size_t length = ::strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  static constexpr char unknown[] = "unknown error";
  if (::strerrorname_np(err) == nullptr && size >= sizeof(unknown)) std::memcpy(buffer, unknown, sizeof(unknown));
  return std::strlen(buffer);
}

zarn::zarn_string toUpper(const zarn::zarn_string& text) {
  return convertBytes(text, [](unsigned char c) { return std::toupper(c); });
}

zarn::zarn_string toLower(const zarn::zarn_string& text) {
  return convertBytes(text, [](unsigned char c) { return std::tolower(c); });
}

std::size_t tokenize(const zarn::zarn_string& text, std::vector<zarn::zarn_string>& pieces, char delim) {
  const char* begin = text.c_str();
  const char* end = begin + std::strlen(begin);
  std::size_t appended = 0;
  while (begin < end) {
    const char* stop = std::find(begin, end, delim);
    if (stop != begin) {
      pieces.emplace_back(begin, static_cast<std::size_t>(stop - begin));
      ++appended;
    }
    begin = stop + (stop != end);
  }
  return appended;
}

std::size_t tokenize(base::cstring text, std::vector<base::cstring>& pieces, char delim) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::size_t appended = 0;
  while (begin < end) {
    const char* stop = std::find(begin, end, delim);
    pieces.emplace_back(begin, static_cast<std::size_t>(stop - begin));
    ++appended;
    if (stop == end) break;
    begin = stop + 1;
  }
  return appended;
}

}  // namespace bex::string_utils
