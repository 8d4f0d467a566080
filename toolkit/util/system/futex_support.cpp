#include "toolkit/util/system/futex_support.h"

namespace bex::system::futex {

std::uint32_t g_private_bits = 0;

namespace _futex_detail {
bool g_isPrivateSupported = false;
bool g_isBitsetSupported = false;
}  // namespace _futex_detail

}  // namespace bex::system::futex
