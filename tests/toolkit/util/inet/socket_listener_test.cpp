#include "toolkit/util/inet/socket_listener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/toolkit/util/inet/socket_test_support.h"

namespace {

using bex::inet::inet_address;
using bex::inet::socket_listener;
using bex::inet::unix_address;
using bex::inet::test::openDescriptorCount;
using zarn::zarn_string;

bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

bool isCloseOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Connects a client socket to `address`; answers whether the connection was accepted by the kernel.
template <typename A>
bool canConnect(const A& address, int family) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, address.sockAddr(), A::bindLength) == 0;
  ::close(fd);
  return connected;
}

TEST(socket_listener, a_new_listener_is_closed_with_the_transport_defaults) {
  const socket_listener<inet_address> listener;
  EXPECT_EQ(listener.state(), listener.closed);
  EXPECT_EQ(listener.fd(), -1);
  EXPECT_EQ(listener.backlog(), 65536u);
  EXPECT_TRUE(listener.reuseAddress());
  EXPECT_TRUE(listener.deferAccept());
  EXPECT_FALSE(listener.isBound());
  EXPECT_EQ(listener.address().asString(inet_address::status), "not_initialized");
}

TEST(socket_listener, binds_port_0_and_takes_the_kernel_port) {
  socket_listener<inet_address> listener;
  listener.setAddress(inet_address(zarn_string("127.0.0.1:0")));
  ASSERT_EQ(listener._openListeningSocket(), listener.open);
  EXPECT_TRUE(listener.isBound());
  EXPECT_TRUE(isCloseOnExec(listener.fd()));
  EXPECT_NE(listener.address().port(), 0);
  EXPECT_EQ(listener.address().asString(), "127.0.0.1:" + std::to_string(listener.address().port()));

  const int fd = listener.fd();
  EXPECT_EQ(listener._openListeningSocket(), listener.open) << "a second open changes nothing";
  EXPECT_EQ(listener.fd(), fd);

  ASSERT_TRUE(listener.listen());
  EXPECT_EQ(listener.state(), listener.listening);
  EXPECT_EQ(listener._openListeningSocket(), listener.listening);
  EXPECT_TRUE(listener.listen()) << "listening already";
  EXPECT_TRUE(canConnect(listener.address(), AF_INET));
}

TEST(socket_listener, binds_the_any_address_from_a_bare_port_0) {
  socket_listener<inet_address> listener;
  listener.setAddress(inet_address(zarn_string("0")));
  ASSERT_EQ(listener._openListeningSocket(), listener.open);
  EXPECT_TRUE(listener.address().isAny());
  EXPECT_NE(listener.address().port(), 0);
  ASSERT_TRUE(listener.listen());
  EXPECT_TRUE(canConnect(inet_address(listener.address().port(), 0x7f000001ul), AF_INET));
}

TEST(socket_listener, listen_on_a_closed_listener_fails_and_stays_closed) {
  socket_listener<inet_address> listener;
  EXPECT_FALSE(listener.listen());
  EXPECT_EQ(listener.state(), listener.closed);
}

TEST(socket_listener, failed_bind_leaves_no_descriptor) {
  socket_listener<inet_address> first;
  first.setAddress(inet_address(zarn_string("127.0.0.1:0")));
  ASSERT_EQ(first._openListeningSocket(), first.open);
  ASSERT_TRUE(first.listen());

  const std::size_t before = openDescriptorCount();
  socket_listener<inet_address> second;
  second.setReuseAddress(false);
  second.setAddress(first.address());
  EXPECT_EQ(second._openListeningSocket(), second.closed);
  EXPECT_EQ(second.lastError(), EADDRINUSE);
  EXPECT_EQ(second.fd(), -1);
  EXPECT_FALSE(second.isBound());
  EXPECT_EQ(second.state(), second.closed);

  socket_listener<inet_address> foreign;
  foreign.setAddress(inet_address(zarn_string("192.0.2.1:0")));
  EXPECT_EQ(foreign._openListeningSocket(), foreign.closed);
  EXPECT_EQ(foreign.lastError(), EADDRNOTAVAIL);
  EXPECT_EQ(openDescriptorCount(), before);
  EXPECT_FALSE(foreign.listen());
}

TEST(socket_listener, an_unusable_address_opens_nothing) {
  const std::size_t before = openDescriptorCount();
  socket_listener<inet_address> listener;
  listener.setAddress(inet_address(zarn_string("[::1")));
  EXPECT_EQ(listener._openListeningSocket(), listener.closed);
  EXPECT_EQ(listener.lastError(), EINVAL);
  EXPECT_EQ(openDescriptorCount(), before);

  listener.setAddress(inet_address(zarn_string("127.0.0.1:0")));
  EXPECT_EQ(listener._openListeningSocket(), listener.open) << "a closed listener may be opened again";
}

TEST(socket_listener, destruction_closes_the_descriptor) {
  int boundOnly = -1;
  int listening = -1;
  {
    socket_listener<inet_address> bound;
    bound.setAddress(inet_address(zarn_string("127.0.0.1:0")));
    ASSERT_EQ(bound._openListeningSocket(), bound.open);
    boundOnly = bound.fd();

    socket_listener<inet_address> live;
    live.setAddress(inet_address(zarn_string("127.0.0.1:0")));
    ASSERT_EQ(live._openListeningSocket(), live.open);
    ASSERT_TRUE(live.listen());
    listening = live.fd();
  }
  EXPECT_FALSE(isOpenDescriptor(boundOnly));
  EXPECT_FALSE(isOpenDescriptor(listening));
}

TEST(socket_listener, close_returns_to_closed) {
  socket_listener<inet_address> listener;
  listener.setAddress(inet_address(zarn_string("127.0.0.1:0")));
  ASSERT_EQ(listener._openListeningSocket(), listener.open);
  ASSERT_TRUE(listener.listen());
  const int fd = listener.fd();
  listener._close();
  EXPECT_EQ(listener.state(), listener.closed);
  EXPECT_FALSE(listener.isBound());
  EXPECT_EQ(listener.fd(), -1);
  EXPECT_FALSE(isOpenDescriptor(fd));
}

using unix_socket_listener = bex::inet::test::socket_directory_test;

TEST_F(unix_socket_listener, binds_and_listens_on_a_path) {
  const unix_address address(zarn_string((_dir + "/zarn.sock").c_str()));
  socket_listener<unix_address> listener;
  listener.setAddress(address);
  ASSERT_EQ(listener._openListeningSocket(), listener.open);
  EXPECT_TRUE(isCloseOnExec(listener.fd()));
  ASSERT_TRUE(listener.listen());
  EXPECT_TRUE(canConnect(address, AF_UNIX));
}

TEST_F(unix_socket_listener, refuses_a_path_longer_than_the_address_holds) {
  const std::string longPath = _dir + "/" + std::string(200, 's');
  const std::size_t before = openDescriptorCount();
  socket_listener<unix_address> listener;
  listener.setAddress(unix_address(zarn_string(longPath.c_str())));
  EXPECT_EQ(listener._openListeningSocket(), listener.closed);
  EXPECT_EQ(listener.lastError(), ENAMETOOLONG);
  EXPECT_EQ(openDescriptorCount(), before);
  EXPECT_TRUE(std::filesystem::is_empty(_dir)) << "nothing was bound at a shortened path";
}

// Bound as given, an empty path would name an abstract socket rather than a file.
TEST_F(unix_socket_listener, an_empty_path_fails_at_bind) {
  const std::size_t before = openDescriptorCount();
  for (const unix_address& address : {unix_address(), unix_address(zarn_string(""))}) {
    socket_listener<unix_address> listener;
    listener.setAddress(address);
    EXPECT_EQ(listener._openListeningSocket(), listener.closed);
    EXPECT_EQ(listener.lastError(), ENOENT);
    EXPECT_FALSE(listener.isBound());
    EXPECT_EQ(openDescriptorCount(), before);
  }
}

TEST_F(unix_socket_listener, a_stale_socket_file_is_removed_before_binding_again) {
  const unix_address address(zarn_string((_dir + "/zarn.sock").c_str()));
  {
    socket_listener<unix_address> earlier;
    earlier.setAddress(address);
    ASSERT_EQ(earlier._openListeningSocket(), earlier.open);
  }
  socket_listener<unix_address> listener;
  listener.setAddress(address);
  EXPECT_EQ(listener._openListeningSocket(), listener.closed) << "the file of the earlier socket is in the way";
  EXPECT_EQ(listener.lastError(), EADDRINUSE);
  ASSERT_EQ(address.tryUnlink(), 0);
  EXPECT_EQ(listener._openListeningSocket(), listener.open);
}

}  // namespace
