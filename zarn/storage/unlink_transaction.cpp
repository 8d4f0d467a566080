#include "zarn/storage/unlink_transaction.h"

#include "zarn/storage/zarn_file_operations.h"

namespace zarn::_zarn_file_operations_detail {

namespace {
constexpr unsigned long kRemovalRetryCount = 5;
}

unlink_transaction::~unlink_transaction() {
  if (!_committed) zarn_file_operations::unlink(_path, kRemovalRetryCount, {});
}

}  // namespace zarn::_zarn_file_operations_detail
