#include "toolkit/util/system/strerror.h"

#include <errno.h>

#include <cstddef>
#include <string>

// The POSIX form of strerror_r, which tells an unknown number apart (the GNU form, which <string.h>
// declares for C++, answers a made-up text instead).
extern "C" int __xpg_strerror_r(int err, char* buffer, std::size_t size);

namespace bex::error {

zarn::zarn_string strerror(int err) {
  char buffer[512];
  const int saved = errno;
  const int result = __xpg_strerror_r(err, buffer, sizeof buffer);
  const bool unknown = result == EINVAL || (result == -1 && errno == EINVAL);
  errno = saved;
  if (unknown) {
    return zarn::zarn_string("Unknown errno value: " + std::to_string(err));
  }
  return zarn::zarn_string(buffer);
}

}  // namespace bex::error
