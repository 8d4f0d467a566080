#include "toolkit/util/system/host_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace bex::system::host_text {

namespace {

constexpr std::size_t kNumberLineLength = 31;
constexpr std::size_t kPortRangeLineLength = 255;
constexpr std::size_t kCommandLineLength = 999;
constexpr std::size_t kVersionFieldLength = 31;
constexpr std::string_view kUnknownOs = "unknown";
constexpr std::string_view kVirtualMachine = " (Virtual Machine)";

// Decimal digits at the start of `text`, saturated to 64 bits; 0 when there are none.
std::uint64_t leadingNumber(std::string_view text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string_view firstLine(std::string_view text, std::size_t maxCharacters) {
  const std::string_view line = text.substr(0, text.find('\n'));
  return line.substr(0, maxCharacters);
}

std::optional<std::uint64_t> firstLineNumber(std::string_view text) {
  const std::string_view line = firstLine(text, kNumberLineLength);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (error != std::errc()) {
    return std::nullopt;
  }
  return value;
}

std::pair<std::int64_t, std::int64_t> portRange(std::string_view text, std::pair<std::int64_t, std::int64_t> defaults) {
  const std::string line(firstLine(text, kPortRangeLineLength));
  int low = 0;
  int high = 0;
  const int scanned = std::sscanf(line.c_str(), "%d\t%d", &low, &high);
  std::pair<std::int64_t, std::int64_t> range = defaults;
  if (scanned >= 1) {
    range.first = low;
  }
  if (scanned >= 2) {
    range.second = high;
  }
  return range;
}

std::string osPrettyName(const std::optional<std::string>& osRelease, bool hypervisor) {
  constexpr std::string_view kKey = "PRETTY_NAME";
  std::string name(kUnknownOs);
  if (osRelease) {
    std::string_view rest = *osRelease;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.starts_with(kKey)) {
        const std::size_t equals = line.find('=');
        name = equals == std::string_view::npos ? std::string() : std::string(unquoted(line.substr(equals + 1)));
        break;
      }
    }
  }
  if (hypervisor) {
    name += kVirtualMachine;
  }
  return name;
}

version_info kernelVersion(std::string_view release) {
  std::uint16_t fields[3] = {0, 0, 0};
  std::string_view rest = release;
  for (std::uint16_t& field : fields) {
    const std::size_t dot = rest.find('.');
    const std::string_view text = rest.substr(0, dot).substr(0, kVersionFieldLength);
    if (text.empty()) {
      break;
    }
    field = static_cast<std::uint16_t>(leadingNumber(text));
    if (dot == std::string_view::npos) {
      break;
    }
    rest = rest.substr(dot + 1);
  }
  return {fields[0], fields[1], fields[2], 0};
}

std::optional<version_info> libcVersion(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const std::size_t dot = text.find('.');
  const auto major = static_cast<std::uint16_t>(leadingNumber(text.substr(0, dot)));
  const auto minor = dot == std::string_view::npos ? std::uint16_t{0}
                                                   : static_cast<std::uint16_t>(leadingNumber(text.substr(dot + 1)));
  return version_info{major, minor, 0, 0};
}

std::string programName(std::string_view commandLine) {
  std::string_view path = commandLine.substr(0, kCommandLineLength);
  path = path.substr(0, path.find('\n'));
  path = path.substr(0, path.find('\0'));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return std::string(path);
  }
  return std::string(path.substr(slash + 1));
}

}  // namespace bex::system::host_text
