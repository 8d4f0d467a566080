#include "toolkit/util/base/worklist.h"

#include <cstdio>

#include "toolkit/util/system/abort.h"

namespace bex::worklist_detail {

void capacityExceeded(unsigned long requested, unsigned long limit) noexcept {
  char reason[128];
  std::snprintf(reason, sizeof reason, "worklist capacity of %lu elements requested, the limit is %lu", requested,
                limit);
  bex::system::abort(reason);
}

}  // namespace bex::worklist_detail
