#pragma once

// The toolkit uses PCRE2's 8-bit library only; every inclusion of pcre2.h goes through here so that the
// code unit width is always set first.
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>
