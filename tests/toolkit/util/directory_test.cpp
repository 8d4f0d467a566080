#include "toolkit/util/directory.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace detail = bex::_directory_detail;
using zarn::zarn_string;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_directory_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    _root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(_root); }

  std::string path(const std::string& relative) const { return _root + "/" + relative; }
  static bool isDirectory(const std::string& p) { return std::filesystem::is_directory(p); }
  static bool exists(const std::string& p) { return std::filesystem::exists(p); }

  std::string _root;
};

// Scripted stand-ins for the system calls: each call takes the next scripted errno (0 = succeed).
struct fake_system {
  std::vector<int> statvfsErrors;
  std::vector<int> getcwdErrors;
  std::vector<std::size_t> getcwdSizes;
  int mkdirError = 0;
  unsigned long frsize = 0;
  unsigned long bsize = 4096;
  unsigned long bavail = 10;
  int statvfsCalls = 0;
};
fake_system g_fake;

int takeError(std::vector<int>& errors) {
  if (errors.empty()) return 0;
  const int error = errors.front();
  errors.erase(errors.begin());
  return error;
}

int fakeStatvfs(const char*, struct statvfs* result) {
  ++g_fake.statvfsCalls;
  if (const int error = takeError(g_fake.statvfsErrors)) {
    errno = error;
    return -1;
  }
  *result = {};
  result->f_frsize = g_fake.frsize;
  result->f_bsize = g_fake.bsize;
  result->f_bavail = g_fake.bavail;
  return 0;
}

char* fakeGetcwd(char* buffer, std::size_t size) {
  g_fake.getcwdSizes.push_back(size);
  if (const int error = takeError(g_fake.getcwdErrors)) {
    errno = error;
    return nullptr;
  }
  std::strcpy(buffer, "/srv");
  return buffer;
}

int fakeStatMissing(const char*, struct stat*) {
  errno = ENOENT;
  return -1;
}

int fakeMkdir(const char*, mode_t) {
  if (g_fake.mkdirError != 0) {
    errno = g_fake.mkdirError;
    return -1;
  }
  return 0;
}

bex::file_system_calls fakeCalls() {
  bex::file_system_calls calls = bex::systemFileSystemCalls();
  calls.statvfs = &fakeStatvfs;
  calls.getcwd = &fakeGetcwd;
  calls.stat = &fakeStatMissing;
  calls.mkdir = &fakeMkdir;
  return calls;
}

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override { g_fake = fake_system{}; }
};

TEST(DirectoryNames, DirnameAndBaseNameFollowPosix) {
  const struct {
    const char* path;
    const char* dirname;
    const char* basename;
  } cases[] = {
      {"/a/b", "/a", "b"}, {"a", ".", "a"}, {"/a/b/", "/a", "b"}, {"/", "/", "/"}, {"", ".", "."}, {"a/", ".", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(bex::directory::baseName(c.path), c.basename) << c.path;
  }
}

TEST(DirectoryNames, AbsoluteUsesTheWorkingDirectory) {
  const zarn_string cwd = bex::directory::currentWorkingDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd, std::filesystem::current_path().string().c_str());
  EXPECT_EQ(detail::absolute("x", 1), "x");
  EXPECT_EQ(detail::absolute(".", 1), ".");
  EXPECT_EQ(detail::absolute("", 0), "");
  EXPECT_EQ(detail::absolute("/var/log", 8), "/var/log");
  EXPECT_EQ(detail::absolute("./x", 3), cwd + "/x");
  EXPECT_EQ(detail::absolute("logs/a", 6), cwd + "/logs/a");
  EXPECT_EQ(detail::absolute("./", 2), cwd + "/./");
}

TEST_F(FakeSystem, WorkingDirectoryBufferGrowsOnlyForERANGE) {
  g_fake.getcwdErrors = {ERANGE, ERANGE};
  EXPECT_EQ(detail::currentWorkingDirectory(fakeCalls()), "/srv");
  EXPECT_EQ(g_fake.getcwdSizes, (std::vector<std::size_t>{4096, 8192, 12288}));

  g_fake.getcwdErrors = {EACCES};
  EXPECT_EQ(detail::currentWorkingDirectory(fakeCalls()), "");
}

TEST_F(FakeSystem, AbsoluteIsEmptyWhenTheWorkingDirectoryCannotBeRead) {
  EXPECT_EQ(detail::absolute("./logs", 6, fakeCalls()), "/srv/logs");
  g_fake.getcwdErrors = {ENOENT};
  EXPECT_EQ(detail::absolute("logs", 4, fakeCalls()), "");
}

TEST_F(TempDirectory, CreateHierarchyMakesEveryLevel) {
  int error = 0;
  EXPECT_TRUE(bex::directory::createHierarchy(zarn_string(path("a/b/").c_str()), error));
  EXPECT_TRUE(isDirectory(path("a")));
  EXPECT_TRUE(isDirectory(path("a/b")));
  EXPECT_TRUE(bex::directory::createHierarchy(zarn_string(path("a/b/").c_str()), error));
  EXPECT_TRUE(bex::directory::createHierarchy(zarn_string(path("a/b/c.d_e-f").c_str()), error));
  EXPECT_TRUE(isDirectory(path("a/b/c.d_e-f")));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(bex::directory::createHierarchy("", error));

  // Owner and group only, whatever the umask adds.
  struct stat status;
  ASSERT_EQ(::stat(path("a/b").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0027, 0u);
}

TEST_F(TempDirectory, CreateHierarchyRefusesBadCharactersBeforeMakingAnything) {
  for (const char* bad : {"x/y z", "x/y*", "x/\xC3\xA9", "x/y\n"}) {
    int error = 0;
    EXPECT_FALSE(bex::directory::createHierarchy(zarn_string(path(bad).c_str()), error)) << bad;
    EXPECT_EQ(error, EINVAL) << bad;
    EXPECT_FALSE(exists(path("x"))) << bad;
  }
}

TEST_F(TempDirectory, CreateHierarchyBelowAFileFailsWithENOTDIR) {
  const std::string file = path("file");
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  int error = 0;
  EXPECT_FALSE(bex::directory::createHierarchy(zarn_string((file + "/x/y").c_str()), error));
  EXPECT_EQ(error, ENOTDIR);
  // The file itself counts as present.
  error = 0;
  EXPECT_TRUE(bex::directory::createHierarchy(zarn_string(file.c_str()), error));
  EXPECT_TRUE(bex::directory::createDirectory(zarn_string(file.c_str()), error));
}

TEST_F(TempDirectory, CreateDirectoryLeavesAnExistingOneAlone) {
  ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
  int error = 0;
  EXPECT_TRUE(bex::directory::createDirectory(zarn_string(path("d").c_str()), error));
  struct stat status;
  ASSERT_EQ(::stat(path("d").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  EXPECT_TRUE(bex::directory::createDirectory(zarn_string(path("e").c_str()), error));
  EXPECT_TRUE(isDirectory(path("e")));
  EXPECT_FALSE(bex::directory::createDirectory(zarn_string(path("missing/e").c_str()), error));
  EXPECT_EQ(error, ENOENT);
}

TEST_F(FakeSystem, CreateCountsEEXISTAsMadeAndReportsOtherErrors) {
  int error = 0;
  g_fake.mkdirError = EEXIST;  // another creator won the race
  EXPECT_TRUE(detail::createHierarchy("/a/b", error, fakeCalls()));
  EXPECT_TRUE(detail::createDirectory("/a", error, fakeCalls()));
  EXPECT_EQ(error, 0);

  g_fake.mkdirError = EACCES;
  EXPECT_FALSE(detail::createHierarchy("/a/b", error, fakeCalls()));
  EXPECT_EQ(error, EACCES);
  error = 0;
  EXPECT_FALSE(detail::createDirectory("/a", error, fakeCalls()));
  EXPECT_EQ(error, EACCES);
}

TEST(DirectoryMountPoint, RootSeparateMountsAndRelativePathsEnd) {
  EXPECT_EQ(bex::directory::findMountPoint("/"), "/");

  // "." and one-character names are walked from the working directory up to its mount point.
  const zarn_string cwd = bex::directory::currentWorkingDirectory();
  const zarn_string cwdMount = bex::directory::findMountPoint(cwd);
  EXPECT_EQ(bex::directory::findMountPoint("."), cwdMount);
  EXPECT_EQ(bex::directory::findMountPoint("./"), cwdMount);
  EXPECT_EQ(bex::directory::findMountPoint("q"), cwd + "/q");  // cannot be examined

  struct stat shm;
  struct stat dev;
  if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 || shm.st_dev == dev.st_dev) {
    GTEST_SKIP() << "/dev/shm is not a separate file system here";
  }
  const std::string file = "/dev/shm/zarn_mount_point_" + std::to_string(::getpid());
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(bex::directory::findMountPoint(zarn_string(file.c_str())), "/dev/shm");
  ::unlink(file.c_str());
}

TEST_F(TempDirectory, MountPointOfAOneCharacterRelativeNameThatExists) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(_root);
  ASSERT_EQ(::mkdir("x", 0700), 0);
  const zarn_string expected = bex::directory::findMountPoint(zarn_string(_root.c_str()));
  const zarn_string found = bex::directory::findMountPoint("x");
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, expected);
}

TEST_F(TempDirectory, ResolveLinkGivesTheTargetOfLinksOnly) {
  ASSERT_EQ(::symlink("/some/target", path("link").c_str()), 0);
  EXPECT_EQ(bex::directory::resolveLink(zarn_string(path("link").c_str())), "/some/target");
  EXPECT_EQ(bex::directory::resolveLink(zarn_string(_root.c_str())), "");
  EXPECT_EQ(bex::directory::resolveLink(zarn_string(path("missing").c_str())), "");
}

TEST(DirectoryFreeSpace, RealFileSystem) {
  EXPECT_GT(bex::directory::getFreeSpace("/"), 0u);
  EXPECT_EQ(bex::directory::getFreeSpace("/no/such/path/anywhere"), 0u);
}

TEST_F(FakeSystem, FreeSpaceCountsFragmentsAndRetriesOnlyEINTRAndEIO) {
  g_fake.frsize = 1024;
  EXPECT_EQ(detail::getFreeSpace("/", fakeCalls()), 10240u);  // f_frsize, not f_bsize
  g_fake.frsize = 0;
  EXPECT_EQ(detail::getFreeSpace("/", fakeCalls()), 40960u);  // f_bsize when f_frsize is 0

  g_fake.statvfsCalls = 0;
  g_fake.statvfsErrors = {EINTR, EIO, EINTR};
  EXPECT_EQ(detail::getFreeSpace("/", fakeCalls()), 40960u);
  EXPECT_EQ(g_fake.statvfsCalls, 4);

  g_fake.statvfsCalls = 0;
  g_fake.statvfsErrors = std::vector<int>(12, EIO);
  EXPECT_EQ(detail::getFreeSpace("/", fakeCalls()), 0u);
  EXPECT_EQ(g_fake.statvfsCalls, 10);

  g_fake.statvfsCalls = 0;
  g_fake.statvfsErrors = {ENOENT};
  EXPECT_EQ(detail::getFreeSpace("/", fakeCalls()), 0u);
  EXPECT_EQ(g_fake.statvfsCalls, 1);
}

}  // namespace
