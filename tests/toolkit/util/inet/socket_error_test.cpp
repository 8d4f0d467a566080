#include "toolkit/util/inet/socket_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using bex::inet::socket_error;

TEST(socket_error, texts_of_the_error_builders) {
  try {
    bex::inet::throw_socket_error("error in bind call in socket::bind; errno = ", EADDRINUSE);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error in bind call in socket::bind; errno = Address already in use");
    EXPECT_EQ(dynamic_cast<const socket_error&>(e).errorNumber(), EADDRINUSE);
  }
  try {
    bex::inet::throw_socket_error("prefix: ", 98765);
    FAIL() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "prefix: unknown error value");
  }
  try {
    bex::inet::_socket_detail::throwInvalidFd(-1);
    FAIL() << "nothing thrown";
  } catch (const socket_error& e) {
    EXPECT_STREQ(e.what(), "invalid fd: fd = -1");
    EXPECT_EQ(e.errorNumber(), EBADF);
  }
}

}  // namespace
