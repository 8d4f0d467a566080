#pragma once

#include "toolkit/util/zarn_string.h"

// Limits of tuning values that depend on the host, as the texts the limit checks take, read from the facts
// the system layer gathered at start-up.
namespace zarn::zarn_config {

// The largest 64-bit count.
inline constexpr const char* kLargestCount = "18446744073709551615";

// The number of physical processor cores in decimal.
zarn_string physicalCoreCountText();
// The queue recovery threads: one fewer than the virtual processors, and never fewer than two.
zarn_string queueRecoveryThreadCountText();
// A quarter of the memory available at start-up, as the shortest decimal text of that double.
zarn_string queueRecoveryMemoryDefaultText();
// The memory available at start-up, as its friendly byte size ("7GB"); plain digits below one KiB, as when
// the host's memory could not be read.
zarn_string availableMemoryText();

}  // namespace zarn::zarn_config
