#include "toolkit/util/wrap/link_wrappers.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The first memcpy of the process may come from a static initialiser, before main.
struct copied_at_static_init {
  char text[16] = {};
  copied_at_static_init() { __wrap_memcpy(text, "static init", 12); }
};
const copied_at_static_init g_copiedAtStaticInit;

TEST(LinkWrappers, MemcpyBindsDuringStaticInitialisation) {
  EXPECT_STREQ(g_copiedAtStaticInit.text, "static init");
  char target[8] = {};
  EXPECT_EQ(__wrap_memcpy(target, "abcdefg", 8), target);
  EXPECT_STREQ(target, "abcdefg");
}

TEST(LinkWrappers, MathAndClockForwardUnchanged) {
  EXPECT_DOUBLE_EQ(__wrap_log(std::exp(2.5)), 2.5);
  EXPECT_DOUBLE_EQ(__wrap_log(1.0), 0.0);
  EXPECT_DOUBLE_EQ(__wrap_pow(2.0, 10.0), 1024.0);
  EXPECT_DOUBLE_EQ(__wrap_pow(9.0, 0.5), 3.0);

  timespec wrapped;
  timespec direct;
  ASSERT_EQ(__wrap_clock_gettime(CLOCK_MONOTONIC, &wrapped), 0);
  ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &direct), 0);
  EXPECT_LE(wrapped.tv_sec, direct.tv_sec);
  errno = 0;
  EXPECT_EQ(__wrap_clock_gettime(static_cast<clockid_t>(12345), &wrapped), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(LinkWrappers, GlobForwardsItsCallbackAndResult) {
  char directory[] = "/tmp/zarn_globXXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string base = directory;
  for (const char* name : {"/a.journal", "/b.journal", "/c.other"}) {
    const int fd = ::open((base + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  glob_t found = {};
  ASSERT_EQ(__wrap_glob((base + "/*.journal").c_str(), 0, nullptr, &found), 0);
  ASSERT_EQ(found.gl_pathc, 2u);
  EXPECT_EQ(std::string(found.gl_pathv[0]), base + "/a.journal");
  EXPECT_EQ(std::string(found.gl_pathv[1]), base + "/b.journal");
  ::globfree(&found);
  EXPECT_EQ(__wrap_glob((base + "/*.none").c_str(), 0, nullptr, &found), GLOB_NOMATCH);
  for (const char* name : {"/a.journal", "/b.journal", "/c.other"}) {
    ::unlink((base + name).c_str());
  }
  ::rmdir(directory);
}

TEST(LinkWrappers, FcntlPassesEveryArgumentShape) {
  char path[] = "/tmp/zarn_fcntlXXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);

  EXPECT_EQ(__wrap_fcntl64(fd, F_SETFD, FD_CLOEXEC), 0);  // an int argument
  EXPECT_EQ(__wrap_fcntl64(fd, F_GETFD), FD_CLOEXEC);     // no argument

  struct flock lock = {};  // a pointer argument
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 10;
  EXPECT_EQ(__wrap_fcntl64(fd, F_SETLK, &lock), 0);
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 10;
  EXPECT_EQ(__wrap_fcntl64(fd, F_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_UNLCK);  // our own lock does not conflict with us
  ::close(fd);

  errno = 0;
  EXPECT_EQ(__wrap_fcntl64(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

void* withoutFcntl64(const char* name) {
  static int fcntlStandIn;
  return std::strcmp(name, "fcntl") == 0 ? &fcntlStandIn : nullptr;
}

void* withFcntl64(const char* name) {
  static int fcntl64StandIn;
  return std::strcmp(name, "fcntl64") == 0 ? &fcntl64StandIn : nullptr;
}

void* withNeither(const char*) { return nullptr; }

TEST(LinkWrappers, FcntlFallsBackToTheOlderName) {
  EXPECT_EQ(bex::link_wrappers::findFcntl(withFcntl64), withFcntl64("fcntl64"));
  EXPECT_EQ(bex::link_wrappers::findFcntl(withoutFcntl64), withoutFcntl64("fcntl"));
  EXPECT_EQ(bex::link_wrappers::findFcntl(withNeither), nullptr);
}

TEST(LinkWrappers, SyncFileRangeIsTheSystemCall) {
  char path[] = "/tmp/zarn_syncXXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_EQ(::write(fd, "data", 4), 4);
  EXPECT_EQ(__wrap_sync_file_range(fd, 0, 4, SYNC_FILE_RANGE_WRITE), 0);
  ::close(fd);

  errno = 0;
  EXPECT_EQ(__wrap_sync_file_range(fd, 0, 4, SYNC_FILE_RANGE_WRITE), -1);
  EXPECT_EQ(errno, EBADF);
}

// Once the program is linked with the wrapping options, the plain names are the wrappers.
TEST(LinkWrappers, PlainNamesResolveToTheWrappersWhenLinkedWithThem) {
  void* (*const memcpyAddress)(void*, const void*, size_t) = &::memcpy;
  if (reinterpret_cast<void*>(memcpyAddress) != reinterpret_cast<void*>(&__wrap_memcpy)) {
    GTEST_SKIP() << "this program is not linked with cmake/link_wrappers.cmake";
  }
  EXPECT_EQ(reinterpret_cast<void*>(&::clock_gettime), reinterpret_cast<void*>(&__wrap_clock_gettime));
  EXPECT_EQ(reinterpret_cast<void*>(&::glob), reinterpret_cast<void*>(&__wrap_glob));
  EXPECT_EQ(reinterpret_cast<void*>(&::fcntl64), reinterpret_cast<void*>(&__wrap_fcntl64));
  EXPECT_EQ(reinterpret_cast<void*>(&::sync_file_range), reinterpret_cast<void*>(&__wrap_sync_file_range));
  EXPECT_EQ(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::log)), reinterpret_cast<void*>(&__wrap_log));
  EXPECT_EQ(reinterpret_cast<void*>(static_cast<double (*)(double, double)>(&::pow)),
            reinterpret_cast<void*>(&__wrap_pow));
}

}  // namespace
