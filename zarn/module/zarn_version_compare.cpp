#include "zarn/module/zarn_version_compare.h"

#include <array>
#include <cctype>

namespace zarn::_zarn_module_detail {

namespace {

constexpr std::size_t kNumberCount = 4;
constexpr int kMaxDigits = 3;

using version_numbers = std::array<unsigned, kNumberCount>;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reading stops at the first character that does not fit "n.n.n.n"; what was not read stays 0.
version_numbers readVersion(const char* text) {
  version_numbers numbers{};
  while (std::isspace(static_cast<unsigned char>(*text)) != 0) ++text;
  for (std::size_t i = 0; i < kNumberCount; ++i) {
    if (!isDigit(*text)) break;
    for (int digits = 0; digits < kMaxDigits && isDigit(*text); ++digits, ++text) {
      numbers[i] = numbers[i] * 10 + static_cast<unsigned>(*text - '0');
    }
    if (*text != '.') break;
    ++text;
  }
  return numbers;
}

double weight(const version_numbers& numbers) {
  return numbers[0] / 10.0 + numbers[1] / 1000.0 + numbers[2] / 100000.0 + numbers[3] / 10000000.0;
}

}  // namespace

int compareVersions(const char* server, const char* given) {
  const version_numbers serverNumbers = readVersion(server);
  const double serverWeight = weight(serverNumbers);
  const double givenWeight = weight(readVersion(given));
  if (serverWeight > givenWeight) return 1;
  if (serverWeight == givenWeight) return 0;
  return serverNumbers == version_numbers{} ? 1 : -1;
}

}  // namespace zarn::_zarn_module_detail
