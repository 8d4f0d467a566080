#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zarn/storage/fake_file_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "zarn/storage/zarn_file_operations.h"

namespace {

using zarn::open_result;
using zarn::zarn_file_operations;
using zarn_storage_test::failing;
using zarn_storage_test::fake_file_calls;
using zarn_storage_test::readFile;
using zarn_storage_test::scratch_directory;
using zarn_storage_test::writeFile;

std::string descriptorPath(int fd) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

// Runs on a kernel version of the test's choosing (sendfile to files from 2.6.33 on).
class file_creation_test : public ::testing::Test {
 protected:
  void SetUp() override { setKernel({6, 1, 0, 0}); }
  void TearDown() override { setKernel(_kernel); }
  static void setKernel(const bex::system::version_info& version) {
    bex::system::_system_detail::g_facts.kernelVersion = version;
  }

  bex::system::version_info _kernel = bex::system::kernelVersion();
  fake_file_calls calls;
  scratch_directory dir;
  bex::log_capture_sink log;
};

TEST_F(file_creation_test, CreateBuildsTheFileUnderATemporaryNameAndRenamesItIntoPlace) {
  const std::string path = dir.path("sub/store.dat");
  std::vector<std::pair<std::size_t, off_t>> writes;
  calls.pwrite = [&](int f, const void* d, std::size_t n, off_t o) {
    writes.emplace_back(n, o);
    return fake_file_calls::system().pwrite(f, d, n, o);
  };
  int preparedFd = -1;
  const open_result result = zarn_file_operations::create(path.c_str(), O_RDWR, 1048576,
                                                          [&](int fd) {
                                                            preparedFd = fd;
                                                            EXPECT_EQ(descriptorPath(fd), path + ".tmp");
                                                            EXPECT_FALSE(std::filesystem::exists(path));
                                                            return ::pwrite(fd, "head", 4, 0) == 4;
                                                          },
                                                          5, {});
  ASSERT_GE(result.fd, 0);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(descriptorPath(result.fd), path);
  EXPECT_EQ(writes, (std::vector<std::pair<std::size_t, off_t>>{{4096, 1044480}}));
  EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
  EXPECT_EQ(readFile(path).substr(0, 4), "head");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(::fcntl(preparedFd, F_GETFD), -1);  // the temporary descriptor is closed
  ASSERT_EQ(log.texts(bex::errors::E2C0009).size(), 1u);
  EXPECT_NE(log.texts(bex::errors::E2C0009)[0].find("filename       = " + path + "\n"), std::string::npos);
  ::close(result.fd);
}

TEST_F(file_creation_test, CreateOfAnEmptyFileWritesNothing) {
  const open_result result = zarn_file_operations::create(dir.path("empty").c_str(), O_RDWR, 5, {});
  ASSERT_GE(result.fd, 0);
  EXPECT_EQ(std::filesystem::file_size(dir.path("empty")), 0u);
  EXPECT_TRUE(log.records().empty());
  ::close(result.fd);
}

TEST_F(file_creation_test, FailedCreationsLeaveNoTemporaryFile) {
  writeFile(dir.path("exists"), "x");
  open_result result = zarn_file_operations::create(dir.path("exists").c_str(), O_RDWR, 5, {});
  EXPECT_EQ(result.fd, -1);
  EXPECT_EQ(result.error, EEXIST);
  EXPECT_EQ(log.texts(bex::errors::E2C0008),
            std::vector<std::string>{"Failed to open file: " + dir.path("exists") + " (reason: File exists).\n"});
  EXPECT_EQ(readFile(dir.path("exists")), "x");

  result = zarn_file_operations::create(dir.path("refused").c_str(), O_RDWR, 8192, [](int) { return false; }, 5, {});
  EXPECT_EQ(result.fd, -1);
  EXPECT_EQ(result.error, 0);

  calls.rename = failing(EACCES);
  result = zarn_file_operations::create(dir.path("unrenamed").c_str(), O_RDWR, 0, {}, 0, {});
  EXPECT_EQ(result.error, EACCES);
  calls.rename = nullptr;

  // The extension retries its failing write for 10 seconds of the fake clock.
  calls.pwrite = [&](int, const void*, std::size_t, off_t) -> ssize_t {
    calls.now += 0.1;
    errno = ENOSPC;
    return -1;
  };
  result = zarn_file_operations::create(dir.path("full").c_str(), O_RDWR, 8192, {}, 5, {});
  EXPECT_EQ(result.error, ENOSPC);
  ASSERT_EQ(log.texts(bex::errors::E2C0007).size(), 1u);
  EXPECT_EQ(log.texts(bex::errors::E2C0007)[0], "File extension failed:\n file name      = " + dir.path("full") +
                                                    "\n tmp file name  = " + dir.path("full") +
                                                    ".tmp\n size requested = 8192 bytes\n errno          = No space "
                                                    "left on device\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    EXPECT_EQ(entry.path().filename(), "exists");
  }
}

TEST_F(file_creation_test, ATemporaryFileLeftByAnEarlierRunIsEmptiedFirst) {
  writeFile(dir.path("store.tmp"), std::string(10000, 's'));
  const open_result result = zarn_file_operations::create(dir.path("store").c_str(), O_RDWR, 8192, {}, 5, {});
  ASSERT_GE(result.fd, 0);
  EXPECT_EQ(readFile(dir.path("store")), std::string(8192, '\0'));
  ::close(result.fd);
}

TEST_F(file_creation_test, RenameCreatesTheTargetDirectoryAndRetriesFailures) {
  writeFile(dir.path("a"), "data");
  EXPECT_EQ(zarn_file_operations::rename(dir.path("a").c_str(), dir.path("x/y/b").c_str(), 5, {}), 0);
  EXPECT_EQ(readFile(dir.path("x/y/b")), "data");
  EXPECT_TRUE(log.records().empty());

  calls.rename = failing(EACCES);
  EXPECT_EQ(zarn_file_operations::rename(dir.path("x/y/b").c_str(), dir.path("c").c_str(), 0, {}), EACCES);
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(zarn_file_operations::rename(dir.path("x/y/b").c_str(), dir.path("c").c_str(), 5, {}), EACCES);
  EXPECT_EQ(log.count(bex::errors::E2C0003), 5u);
  EXPECT_EQ(calls.sleeps, (std::vector<std::uint64_t>{250000, 500000, 1000000, 2000000, 4000000}));
}

TEST_F(file_creation_test, RenameAcrossFileSystemsCopiesThenRemovesTheSource) {
  calls.rename = failing(EXDEV);
  writeFile(dir.path("a"), "payload");
  ::chmod(dir.path("a").c_str(), 0640);
  EXPECT_EQ(zarn_file_operations::rename(dir.path("a").c_str(), dir.path("b").c_str(), 5, {}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path("a")));
  EXPECT_EQ(readFile(dir.path("b")), "payload");
  EXPECT_EQ(std::filesystem::status(dir.path("b")).permissions(), std::filesystem::perms(0640));

  writeFile(dir.path("c"), "kept");
  calls.sendfile = failing<ssize_t>(EIO);
  calls.read = failing<ssize_t>(EIO);
  EXPECT_EQ(zarn_file_operations::rename(dir.path("c").c_str(), dir.path("d").c_str(), 5, {}), EIO);
  EXPECT_EQ(readFile(dir.path("c")), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.path("d")));
}

TEST_F(file_creation_test, RenameBetweenRealFileSystems) {
  scratch_directory shm;
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const std::string from = "/dev/shm/zarn_rename_" + std::to_string(::getpid());
  writeFile(from, "across");
  EXPECT_EQ(zarn_file_operations::rename(from.c_str(), dir.path("moved").c_str(), 5, {}), 0);
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(readFile(dir.path("moved")), "across");
}

TEST_F(file_creation_test, CopyReplacesTheDestinationWithTheSourcesBytes) {
  const std::string content(100000, 'c');
  writeFile(dir.path("src"), content);
  writeFile(dir.path("empty"), "");
  writeFile(dir.path("dst"), std::string(200000, 'o'));
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("dst").c_str(), 5, {}), 0);
  EXPECT_EQ(readFile(dir.path("dst")), content);
  EXPECT_EQ(zarn_file_operations::copy(dir.path("empty").c_str(), dir.path("dst2").c_str(), 5, {}), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path("dst2")));
  EXPECT_EQ(std::filesystem::file_size(dir.path("dst2")), 0u);
}

TEST_F(file_creation_test, OldKernelsAndSendfileShortfallsUseTheReadWriteLoop) {
  const std::string content(100000, 'k');
  writeFile(dir.path("src"), content);
  std::vector<std::size_t> reads;
  calls.read = [&](int fd, void* b, std::size_t n) {
    reads.push_back(n);
    return fake_file_calls::system().read(fd, b, n);
  };
  int sendfiles = 0;
  calls.sendfile = [&](int out, int in, off_t* o, std::size_t n) {
    ++sendfiles;
    return fake_file_calls::system().sendfile(out, in, o, n / 2);
  };
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("a").c_str(), 5, {}), 0);
  EXPECT_EQ(sendfiles, 1);
  EXPECT_EQ(readFile(dir.path("a")), content);
  EXPECT_EQ(reads.front(), 32768u);
  setKernel({2, 6, 32, 9});
  reads.clear();
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("b").c_str(), 5, {}), 0);
  EXPECT_EQ(sendfiles, 1);
  EXPECT_EQ(reads.size(), 4u);  // 3 full buffers and the rest
  EXPECT_EQ(readFile(dir.path("b")), content);
}

TEST_F(file_creation_test, ASourceThatChangesSizeDuringASlowCopyFailsIt) {
  setKernel({2, 6, 32, 0});
  writeFile(dir.path("src"), std::string(40000, 'g'));
  // Grown: every read fills the whole buffer, past the recorded size.
  calls.read = [](int, void* b, std::size_t n) {
    std::memset(b, 'g', n);
    return static_cast<ssize_t>(n);
  };
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("grown").c_str(), 5, {}), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path("grown")));
  // Shrunk: the file ends before the recorded size.
  calls.read = [](int, void*, std::size_t) -> ssize_t { return 0; };
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("shrunk").c_str(), 5, {}), ENODATA);
  EXPECT_FALSE(std::filesystem::exists(dir.path("shrunk")));
  EXPECT_EQ(log.count(bex::errors::E2C0019), 1u);
  calls.read = nullptr;
  calls.write = failing<ssize_t>(ENOSPC);
  EXPECT_EQ(zarn_file_operations::copy(dir.path("src").c_str(), dir.path("full").c_str(), 5, {}), ENOSPC);
  EXPECT_FALSE(std::filesystem::exists(dir.path("full")));
  EXPECT_EQ(log.count(bex::errors::E2C0020), 1u);
}

TEST_F(file_creation_test, ACopyThatOpensNothingLeavesAnExistingDestinationAlone) {
  writeFile(dir.path("dst"), "precious");
  EXPECT_EQ(zarn_file_operations::copy(dir.path("missing").c_str(), dir.path("dst").c_str(), 1, {}), -1);
  EXPECT_EQ(readFile(dir.path("dst")), "precious");
}

}  // namespace
