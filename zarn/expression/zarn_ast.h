#pragma once

#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

namespace zarn {

// The handle through which a parse tree of the filter and projection languages travels, shared by
// reference count between the parser, the compiler and the evaluators.
class zarn_ast {
 public:
  // True when the parse consumed the whole text; a tree that is not full is a failed parse.
  bool isFull() const { return _full; }

  bex::atomic<std::int64_t> _refs{0};

 private:
  // STAND-IN: the expression parser's handle also holds the parse result (the trees, where the scan
  // stopped, the matched length) and sets this flag from it.
  bool _full = false;
};

using zarn_ast_pointer = bex::intrusive_pointer<zarn_ast>;

}  // namespace zarn
