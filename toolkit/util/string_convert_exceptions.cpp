#include "toolkit/util/string_convert_exceptions.h"

namespace bex::string_convert_detail {

string_convert_exception::~string_convert_exception() = default;
void string_convert_exception::raise() const { throw *this; }
string_convert_exception* string_convert_exception::clone() const { return new string_convert_exception(*this); }

parse_exception::~parse_exception() = default;
void parse_exception::raise() const { throw *this; }
parse_exception* parse_exception::clone() const { return new parse_exception(*this); }

overflow_exception::~overflow_exception() = default;
void overflow_exception::raise() const { throw *this; }
overflow_exception* overflow_exception::clone() const { return new overflow_exception(*this); }

}  // namespace bex::string_convert_detail
