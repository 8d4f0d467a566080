#include "toolkit/util/inet/unix_address.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/toolkit/util/inet/socket_test_support.h"

namespace {

using bex::inet::unix_address;
using zarn::zarn_string;

using unix_address_test = bex::inet::test::socket_directory_test;

TEST_F(unix_address_test, holds_a_path_that_fits) {
  const unix_address address(zarn_string("/tmp/zarn.sock"));
  EXPECT_TRUE(address.isValid());
  EXPECT_EQ(address.error(), 0);
  EXPECT_EQ(address.socketPath(), "/tmp/zarn.sock");
  EXPECT_EQ(address.asString(), "/tmp/zarn.sock");
  EXPECT_EQ(address.sockAddr()->sa_family, AF_UNIX);
  const bex::inet::socket_type type = address.socketType();
  EXPECT_EQ(type.type, SOCK_STREAM);
  EXPECT_EQ(type.family, AF_UNIX);
  EXPECT_EQ(type.protocol, 0);
}

TEST_F(unix_address_test, refuses_a_path_that_does_not_fit) {
  const std::string longest(unix_address::maxPathLength, 'p');
  EXPECT_TRUE(unix_address(zarn_string(longest.c_str())).isValid());
  EXPECT_EQ(unix_address(zarn_string(longest.c_str())).socketPath().size(), 107u);

  for (std::size_t length : {108ul, 200ul}) {
    const unix_address address(zarn_string(std::string(length, 'p').c_str()));
    EXPECT_FALSE(address.isValid()) << length;
    EXPECT_EQ(address.error(), ENAMETOOLONG);
    EXPECT_EQ(address.socketPath(), "") << "a refused path is not cut to a shorter one";
    EXPECT_EQ(address.tryUnlink(), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
  }
}

// An empty path is a valid value; binding it fails instead (see the listener's tests).
TEST_F(unix_address_test, default_and_empty_paths_are_valid) {
  EXPECT_EQ(unix_address().sockAddr()->sa_family, 0);
  EXPECT_EQ(unix_address(zarn_string("")).sockAddr()->sa_family, AF_UNIX);
  for (const unix_address& address : {unix_address(), unix_address(zarn_string(""))}) {
    EXPECT_TRUE(address.isValid());
    EXPECT_EQ(address.error(), 0);
    EXPECT_EQ(address.socketPath(), "");
    EXPECT_EQ(address.tryUnlink(), -1);
    EXPECT_EQ(errno, ENOENT);
  }
}

TEST_F(unix_address_test, peer_is_always_reported_as_127_0_0_1) {
  unix_address address(zarn_string("/tmp/x.sock"));
  address.getpeername(-1);
  EXPECT_EQ(address.socketPath(), "127.0.0.1");
  EXPECT_EQ(address.sockAddr()->sa_family, 0);
}

TEST_F(unix_address_test, own_address_of_a_socket) {
  const std::string socketPath = path("own.sock");
  const unix_address bound(zarn_string(socketPath.c_str()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, bound.sockAddr(), unix_address::bindLength), 0);

  unix_address address;
  address.getsockname(fd);
  EXPECT_EQ(address.socketPath(), socketPath.c_str());
  ::close(fd);

  address.getsockname(-1);
  EXPECT_EQ(address.socketPath(), "") << "a failed call empties the path";
}

TEST_F(unix_address_test, try_unlink_removes_only_a_socket) {
  const std::string socketPath = path("stale.sock");
  const unix_address stale(zarn_string(socketPath.c_str()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, stale.sockAddr(), unix_address::bindLength), 0);
  ::close(fd);
  EXPECT_EQ(stale.tryUnlink(), 0);
  struct stat info;
  EXPECT_NE(::lstat(socketPath.c_str(), &info), 0) << "the stale socket file is gone";

  EXPECT_EQ(stale.tryUnlink(), -1);
  EXPECT_EQ(errno, ENOENT);

  const std::string filePath = path("data.txt");
  const int file = ::open(filePath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::close(file);
  EXPECT_EQ(unix_address(zarn_string(filePath.c_str())).tryUnlink(), -1);
  EXPECT_EQ(errno, ENOTSOCK);
  EXPECT_EQ(::lstat(filePath.c_str(), &info), 0) << "a regular file is never removed";
}

}  // namespace
