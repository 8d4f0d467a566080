#include "toolkit/util/system/strerror.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ErrorText, KnownAndUnknownNumbers) {
  EXPECT_EQ(bex::error::strerror(ENOENT), "No such file or directory");
  EXPECT_EQ(bex::error::strerror(ENOMEM), "Cannot allocate memory");
  EXPECT_EQ(bex::error::strerror(99999), "Unknown errno value: 99999");
  EXPECT_EQ(bex::error::strerror(-7), "Unknown errno value: -7");
}

TEST(ErrorText, KeepsErrno) {
  errno = EAGAIN;
  bex::error::strerror(99999);
  EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
