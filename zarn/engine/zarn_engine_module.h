#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// One component as the engine drives it: its name, which of its lifecycle steps have run, and its five entry
// points (an empty function: the component has no such step).
struct zarn_engine_module {
  using entry_point = std::function<void()>;

  static constexpr std::uint64_t init_ran = 1u << 0;
  static constexpr std::uint64_t start_ran = 1u << 1;
  static constexpr std::uint64_t stop_ran = 1u << 2;
  static constexpr std::uint64_t shutdown_ran = 1u << 3;
  static constexpr std::uint64_t terminate_ran = 1u << 4;

  zarn_string name;
  // The starter may still be setting start bits while a shutdown sets stop bits and counts progress.
  std::atomic<std::uint64_t> flags{0};
  entry_point init;
  entry_point start;
  entry_point stop;
  entry_point shutdown;
  entry_point terminate;
};

}  // namespace zarn
