#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/errors/error_set.h"

namespace bex::_zarn_logger_detail {

// The part of the message filter that every logging call reads first, kept
// apart from the logger object so that call sites test it inline: a message
// whose level no target writes, while no target includes identifiers below
// its levels, costs two loads and an AND. It belongs to the logger that
// exists; with none, the mask is 0 and nothing passes.
struct alignas(64) log_filter_head {
  // The level bits that pass: all until the logger starts, then the OR of
  // its targets' levels.
  std::atomic<std::uint32_t> levelMask{0};
  // The union of the targets' IncludeErrors; null while it is empty.
  std::atomic<const error_set*> includeErrors{nullptr};

  // False when no message of this level byte can pass the filter.
  bool mayPass(std::uint8_t levelByte) const noexcept {
    return (levelByte & levelMask.load(std::memory_order_relaxed)) != 0 ||
           includeErrors.load(std::memory_order_relaxed) != nullptr;
  }
};

extern constinit log_filter_head g_filterHead;

}  // namespace bex::_zarn_logger_detail
