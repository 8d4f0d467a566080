#pragma once

#include <optional>
#include <string>

namespace bex::system {

// The whole text of a file, read with plain system calls so that files under /proc and /sys, whose
// size reads as 0, come out complete. No value when the file cannot be opened or read.
std::optional<std::string> readTextFile(const char* path);

}  // namespace bex::system
