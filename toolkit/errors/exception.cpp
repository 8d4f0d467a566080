#include "toolkit/errors/exception.h"

namespace bex {

exception::~exception() = default;

const char* exception::what() const noexcept { return _why.c_str(); }

void exception::raise() const { throw *this; }

exception* exception::clone() const { return new exception(*this); }

}  // namespace bex
