#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/util/system/version_info.h"

// Readers of the small host texts that `bex::system::init` consults (/etc/os-release, the kernel's
// release and limit files, the process's command line). Each takes the file's text, so odd hosts can be
// fed as fixtures; none throws.
namespace bex::system::host_text {

// The first line of a text, cut to at most `maxCharacters`.
std::string_view firstLine(std::string_view text, std::size_t maxCharacters);

// The decimal number that starts the first line (at most 31 characters); no value when the line is
// empty or does not start with a number.
std::optional<std::uint64_t> firstLineNumber(std::string_view text);

// The two numbers of ip_local_port_range ("low<TAB>high"); a number that does not read keeps its default.
std::pair<std::int64_t, std::int64_t> portRange(std::string_view text, std::pair<std::int64_t, std::int64_t> defaults);

// The PRETTY_NAME value of an os-release text, without quotes when it is quoted; "unknown" without the
// text or without that line. " (Virtual Machine)" follows when `hypervisor` is set.
std::string osPrettyName(const std::optional<std::string>& osRelease, bool hypervisor);

// Major, minor and patch from a kernel release such as "5.15.0-91-generic" (5.15.0.0). Each of the
// first three dot-separated fields counts up to its first non-digit; an absent field and every field
// after it read as 0.
version_info kernelVersion(std::string_view release);

// Major and minor from the system library's version text ("2.36" gives 2.36.0.0); no value for an
// empty text.
std::optional<version_info> libcVersion(std::string_view text);

// The program's name from its command-line text: the start path up to its first NUL (or line end),
// after its last "/". A path without "/" is the name itself; a path ending in "/" gives the empty text.
std::string programName(std::string_view commandLine);

}  // namespace bex::system::host_text
