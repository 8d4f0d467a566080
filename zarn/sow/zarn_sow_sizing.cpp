#include "zarn/sow/zarn_sow_sizing.h"

namespace zarn::sow {

std::uint64_t requiredHashMapMemoryByteCount(std::uint64_t) {
  // STAND-IN: the SOW store sizes its key hash map for the hint from its own table layout; until it exists
  // no memory is counted for a hint.
  return 0;
}

}  // namespace zarn::sow
