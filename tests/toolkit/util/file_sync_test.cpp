#include "toolkit/util/file_sync.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class FileSync : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_file_sync_XXXXXX").string();
    _fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    ASSERT_GE(_fd, 0);
    _path = pattern;
    ASSERT_EQ(::write(_fd, "journal record", 14), 14);
  }
  void TearDown() override {
    ::close(_fd);
    ::unlink(_path.c_str());
  }

  int _fd = -1;
  std::string _path;
};

TEST_F(FileSync, SyncsARangeThroughSyncFileRange) {
  bex::file_sync::init();
  bex::file_sync::init();  // a second init keeps the first implementation
  EXPECT_TRUE(bex::file_sync::start());
  EXPECT_TRUE(bex::_file_sync_detail::_file_sync_impl().hasSyncFileRange());
  EXPECT_EQ(bex::file_sync::sync(_fd, 0, 14), 0);
  EXPECT_EQ(bex::file_sync::sync(_fd, 0, 14, 2), 0);

  errno = 0;
  EXPECT_EQ(bex::file_sync::sync(-1, 0, 14), -1);
  EXPECT_EQ(errno, EBADF);
  // A range that cannot exist is refused by the call, not hidden.
  EXPECT_EQ(bex::file_sync::sync(_fd, -1, 14), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(FileSync, FallsBackToFdatasyncWithoutSyncFileRange) {
  const bex::_file_sync_detail::_file_sync_impl withoutRange(nullptr);
  EXPECT_FALSE(withoutRange.hasSyncFileRange());
  // fdatasync ignores the range and the flags, so an impossible range still syncs the file.
  EXPECT_EQ(withoutRange.sync(_fd, -1, 14, 0xFF), 0);
  errno = 0;
  EXPECT_EQ(withoutRange.sync(-1, 0, 14, 7), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
