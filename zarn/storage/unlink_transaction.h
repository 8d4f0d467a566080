#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_file_operations_detail {

// Removes a path when it ends uncommitted, so that every way out of a copy or creation, exceptions
// included, leaves no partial file behind. Committing keeps the file.
class unlink_transaction {
 public:
  explicit unlink_transaction(const zarn_string& path) : _path(path) {}
  ~unlink_transaction();
  unlink_transaction(const unlink_transaction&) = delete;
  unlink_transaction& operator=(const unlink_transaction&) = delete;

  void commit() { _committed = true; }

 private:
  zarn_string _path;
  bool _committed = false;
};

}  // namespace zarn::_zarn_file_operations_detail
