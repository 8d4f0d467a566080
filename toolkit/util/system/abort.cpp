#include "toolkit/util/system/abort.h"

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"

namespace bex::system {

void abort(const char* reason) { zarn_logger::abort(errors::E000041(reason)); }

void abort(const zarn::zarn_string& reason) { zarn_logger::abort(errors::E000041(reason)); }

}  // namespace bex::system
