#include "zarn/storage/zarn_file_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zarn/storage/fake_file_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/storage/zarn_file_operations_text.h"

namespace {

using zarn::open_result;
using zarn::zarn_file_operations;
using zarn::zarn_string;
using zarn_storage_test::failing;
using zarn_storage_test::fake_file_calls;
using zarn_storage_test::readFile;
using zarn_storage_test::scratch_directory;
using zarn_storage_test::writeFile;

const std::vector<std::uint64_t> kFiveRetrySleeps{250000, 500000, 1000000, 2000000, 4000000};

class file_operations_test : public ::testing::Test {
 protected:
  void TearDown() override { zarn::zarn_global::instance::g_isShutdownInitiated.store(false); }

  fake_file_calls calls;
  scratch_directory dir;
  bex::log_capture_sink log;
};

TEST_F(file_operations_test, OpenOfAMissingFileRetriesWithDoublingSleepsAndOneMessagePerAttempt) {
  int attempts = 0;
  calls.open = [&](const char* p, int f, mode_t m) {
    ++attempts;
    return fake_file_calls::system().open(p, f, m);
  };
  const open_result result = zarn_file_operations::open(dir.path("missing").c_str(), O_RDONLY, 5, {});
  EXPECT_EQ(result.fd, -1);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_EQ(std::string(result.path.c_str()), dir.path("missing"));
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(calls.sleeps, kFiveRetrySleeps);
  const auto texts = log.texts(bex::errors::E2C0001);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0].rfind("Open of file failed:\n file      = " + dir.path("missing") + "\n directory = " +
                               dir.root() + "\n errno     = No such file or directory\n fstat     = {st_dev = ",
                           0),
            0u);
}

TEST_F(file_operations_test, OpenInAMissingDirectoryReportsTheDirectoryStatError) {
  const open_result result = zarn_file_operations::open(dir.path("no/file").c_str(), O_RDONLY, 5, {});
  EXPECT_EQ(result.error, ENOENT);
  const auto texts = log.texts(bex::errors::E2C0002);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Open of file failed:\n file       = " + dir.path("no/file") +
                          "\n directory  = " + dir.path("no") +
                          "\n open errno = No such file or directory\n stat errno = No such file " + "or directory\n");
}

TEST_F(file_operations_test, QuietOpensMakeOneAttempt) {
  const std::function<bool()> refuse = [] { return false; };
  struct quiet_case {
    unsigned long retryCount;
    const std::function<bool()>* predicate;
    bool shutdown;
  } cases[] = {{0, nullptr, false}, {5, &refuse, false}, {5, nullptr, true}};
  for (const quiet_case& c : cases) {
    zarn::zarn_global::instance::g_isShutdownInitiated.store(c.shutdown);
    const open_result result = zarn_file_operations::open(dir.path("missing").c_str(), O_RDONLY, c.retryCount,
                                                          c.predicate != nullptr ? *c.predicate : nullptr);
    EXPECT_EQ(result.fd, -1);
    EXPECT_EQ(result.error, ENOENT);
  }
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(calls.sleeps.empty());
}

TEST_F(file_operations_test, LongInterruptionsUseTheOpenRetriesUpFaster) {
  int attempts = 0;
  calls.open = [&](const char*, int, mode_t) {
    ++attempts;
    calls.now += 3.0;
    errno = EINTR;
    return -1;
  };
  EXPECT_EQ(zarn_file_operations::open(dir.path("f").c_str(), O_RDONLY, 5, {}).error, EINTR);
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(log.count(bex::errors::E2C0021), 4u);
}

TEST_F(file_operations_test, ReadsStopAtTheEndOfTheFile) {
  writeFile(dir.path("f"), std::string(60, 'x'));
  const int fd = ::open(dir.path("f").c_str(), O_RDONLY);
  char buffer[100];
  EXPECT_EQ(zarn_file_operations::pread(fd, buffer, 10, 60), 0);
  EXPECT_EQ(zarn_file_operations::preadAll(fd, buffer, 100, 0), 60);
  int reads = 0;
  calls.pread = [&](int f, void* b, std::size_t c, off_t o) {
    ++reads;
    return fake_file_calls::system().pread(f, b, std::min<std::size_t>(c, 7), o);
  };
  EXPECT_EQ(zarn_file_operations::preadAll(fd, buffer, 50, 5), 50);
  EXPECT_EQ(reads, 8);
  ::close(fd);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(file_operations_test, ReadFailuresAreReportedOnlyForTheLoggedErrors) {
  struct read_case {
    int error;
    std::size_t messages;
  } cases[] = {{EINVAL, 1}, {EBADF, 1}, {ESPIPE, 0}, {EIO, 0}};
  char buffer[8];
  for (const read_case& c : cases) {
    log.clear();
    calls.pread = failing<ssize_t>(c.error);
    EXPECT_EQ(zarn_file_operations::pread(3, buffer, 8, 16), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(log.count(bex::errors::E2C0023), c.messages) << c.error;
  }
  calls.pread = failing<ssize_t>(EINVAL);
  zarn_file_operations::pread(3, buffer, 8, 16);
  EXPECT_EQ(log.texts(bex::errors::E2C0023)[0],
            "pread failed:\n fd                   = 3\n byte count requested = 8\n byte count read      = -1\n offset "
            "              = 16\n errno                = Invalid argument\n");
}

TEST_F(file_operations_test, InterruptedReadsAreRetriedForTenSeconds) {
  int reads = 0;
  calls.pread = [&](int, void*, std::size_t, off_t) -> ssize_t {
    ++reads;
    calls.now += 0.5;
    errno = EINTR;
    return -1;
  };
  char buffer[8];
  EXPECT_EQ(zarn_file_operations::pread(3, buffer, 8, 0), -1);
  EXPECT_EQ(reads, 21);                 // the first read, then retries until 10 seconds have passed
  EXPECT_EQ(calls.sleeps.size(), 18u);  // 1 ms apart after the first second
  calls.pread = [&](int, void*, std::size_t c, off_t) -> ssize_t {
    if (++reads < 25) {
      errno = EAGAIN;
      return -1;
    }
    return static_cast<ssize_t>(c);
  };
  EXPECT_EQ(zarn_file_operations::pread(3, buffer, 8, 0), 8);
}

TEST_F(file_operations_test, SlowWritesAreReported) {
  const int fd = ::open(dir.path("f").c_str(), O_RDWR | O_CREAT, 0600);
  const struct {
    double seconds;
    bex::error_id id;
  } cases[] = {{1.5, bex::errors::E2C0030}, {12.0, bex::errors::E2C0029}};
  for (const auto& c : cases) {
    log.clear();
    calls.pwrite = [&](int f, const void* d, std::size_t n, off_t o) {
      calls.now += c.seconds;
      return fake_file_calls::system().pwrite(f, d, n, o);
    };
    EXPECT_EQ(zarn_file_operations::pwrite(fd, "abcd", 4, 0, 0), 4);
    EXPECT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.count(c.id), 1u);
  }
  EXPECT_EQ(log.texts(bex::errors::E2C0029)[0],
            "slow pwrite operation detected:\n bytes written = 4 bytes\n elapsed "
            "time  = 12 seconds.\n");
  ::close(fd);
}

TEST_F(file_operations_test, WriteFailuresEndAtOnceOrAfterTenSecondsOfNoProgress) {
  const int fd = ::open(dir.path("f").c_str(), O_RDWR | O_CREAT, 0600);
  const std::string data(100, 'd');
  struct write_case {
    bool shortFirst;
    int error;
    long result;
    std::size_t sleeps;
  } cases[] = {{false, ENOSPC, -1, 0}, {false, EIO, -1, 0}, {true, ENOSPC, -1, 0}, {true, EIO, 30, 4500}};
  for (const write_case& c : cases) {
    log.clear();
    calls.sleeps.clear();
    int writes = 0;
    calls.pwrite = [&](int f, const void* d, std::size_t, off_t o) -> ssize_t {
      if (writes++ == 0 && c.shortFirst) return fake_file_calls::system().pwrite(f, d, 30, o);
      calls.now += 0.001;  // with the 1 ms sleeps after the first second: 4500 retries in the last 9 seconds
      errno = c.error;
      return -1;
    };
    EXPECT_EQ(zarn_file_operations::pwrite(fd, data.data(), data.size(), 7, 0), c.result);
    EXPECT_EQ(log.count(bex::errors::E2C0017), 1u);
    EXPECT_NEAR(static_cast<double>(calls.sleeps.size()), static_cast<double>(c.sleeps), 2.0);
  }
  EXPECT_EQ(log.texts(bex::errors::E2C0017)[0], "pwrite failed:\n fd                   = " + std::to_string(fd) +
                                                    "\n byte count requested = 100\n byte count written   = -1\n "
                                                    "offset               = 7\n errno                = Input/output "
                                                    "error\n");
  ::close(fd);
}

TEST_F(file_operations_test, AFullDeviceEndsAWriteWithOneMessage) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(zarn_file_operations::pwrite(fd, "abc", 3, 0, 0), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(log.count(bex::errors::E2C0017), 1u);
  ::close(fd);
}

TEST_F(file_operations_test, AResumedVectoredWriteContinuesFromTheExactEntryAndByte) {
  std::vector<std::string> pieces;
  std::vector<iovec> vector;
  std::string expected;
  for (int i = 0; i < 100; ++i) pieces.push_back(std::string(static_cast<std::size_t>(i % 7 + 1), 'a' + i % 26));
  for (std::string& piece : pieces) {
    vector.push_back(iovec{piece.data(), piece.size()});
    expected += piece;
  }
  // Every system write stops after 37 bytes, so each resumption starts inside an entry.
  const auto first37 = [](const iovec* v, int n) {
    std::string bytes;
    for (int i = 0; i < n && bytes.size() < 37; ++i) bytes.append(static_cast<char*>(v[i].iov_base), v[i].iov_len);
    bytes.resize(std::min<std::size_t>(bytes.size(), 37));
    return bytes;
  };
  std::size_t writes = 0;
  calls.pwritev = [&](int f, const iovec* v, int n, off_t o) {
    ++writes;
    const std::string bytes = first37(v, n);
    return fake_file_calls::system().pwrite(f, bytes.data(), bytes.size(), o);
  };
  calls.writev = [&](int f, const iovec* v, int n) {
    ++writes;
    const std::string bytes = first37(v, n);
    return fake_file_calls::system().write(f, bytes.data(), bytes.size());
  };
  for (const bool withPwritev : {true, false}) {
    calls.usePwritev(withPwritev);
    writes = 0;
    const std::string path = dir.path(withPwritev ? "v" : "w");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ::pwrite(fd, "12345", 5, 0);
    EXPECT_EQ(zarn_file_operations::pwritev(fd, vector.data(), 100, expected.size(), 5),
              static_cast<long>(expected.size()));
    EXPECT_EQ(readFile(path), "12345" + expected);
    EXPECT_EQ(writes, (expected.size() + 36) / 37);
    ::close(fd);
  }
}

TEST_F(file_operations_test, AVectoredWriteThatFailsReportsTheBytesWritten) {
  const int fd = ::open(dir.path("f").c_str(), O_RDWR | O_CREAT, 0600);
  char a[10] = {}, b[10] = {};
  const iovec vector[] = {{a, 10}, {b, 10}};
  int writes = 0;
  calls.pwritev = [&](int, const iovec*, int, off_t) -> ssize_t {
    if (writes++ == 0) return 10;
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(zarn_file_operations::pwritev(fd, vector, 2, 20, 0), -1);
  EXPECT_EQ(log.texts(bex::errors::E2C0024),
            std::vector<std::string>{"writev failed:\n fd                   = " + std::to_string(fd) +
                                     "\n byte count requested = 20\n byte count written   = 10\n errno          "
                                     "      = Input/output error\n"});
  ::close(fd);
}

TEST_F(file_operations_test, ExtensionWritesOnePageOfZerosAtTheNewEnd) {
  const int fd = ::open(dir.path("f").c_str(), O_RDWR | O_CREAT, 0600);
  std::vector<std::pair<std::size_t, off_t>> writes;
  calls.pwrite = [&](int f, const void* d, std::size_t n, off_t o) {
    writes.emplace_back(n, o);
    return fake_file_calls::system().pwrite(f, d, n, o);
  };
  ASSERT_EQ(zarn_file_operations::syncExtend("store", fd, 1073741824), 0);
  EXPECT_EQ(writes, (std::vector<std::pair<std::size_t, off_t>>{{4096, 1073737728}}));
  struct stat status {};
  ::fstat(fd, &status);
  EXPECT_EQ(status.st_size, 1073741824);
  EXPECT_LT(status.st_blocks * 512, 1 << 20);  // the rest is a hole
  EXPECT_EQ(
      log.texts(bex::errors::E2C0009),
      std::vector<std::string>{"ZARN file extension started:\nfile info:\n filename       = store\n fd         "
                               "    = " +
                               std::to_string(fd) + "\n file size      = 0\n extend request = 1073741824 (1GB)\n"});
  const auto complete = log.texts(bex::errors::E2C0010);
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_NE(complete[0].find("\n extend offset     = 0\n extend byte count = 1073741824 (1GB)\n file size         "
                             "= 1073741824 (1GB)\n elapsed time      = "),
            std::string::npos);
  ::close(fd);
}

TEST_F(file_operations_test, ExtendingToASizeComparesWithTheCurrentSize) {
  const int fd = ::open(dir.path("f").c_str(), O_RDWR | O_CREAT, 0600);
  ::pwrite(fd, "live data", 9, 0);
  EXPECT_EQ(zarn_file_operations::syncExtendTo("f", fd, 9), 0);
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(zarn_file_operations::syncExtendTo("f", fd, 8), -1);
  // An extension smaller than a page writes zeros only past the old end.
  EXPECT_EQ(zarn_file_operations::syncExtendTo("f", fd, 109), 0);
  EXPECT_EQ(readFile(dir.path("f")), "live data" + std::string(100, '\0'));
  ::close(fd);
}

TEST_F(file_operations_test, UnlinkOfAMissingFileWarnsBeforeEachRetry) {
  EXPECT_EQ(zarn_file_operations::unlink(dir.path("missing").c_str(), 5, {}), ENOENT);
  EXPECT_EQ(log.count(bex::errors::E2C0011), 5u);
  EXPECT_EQ(calls.sleeps, kFiveRetrySleeps);
  log.clear();
  EXPECT_EQ(zarn_file_operations::unlink(dir.path("missing").c_str(), 0, {}), ENOENT);
  EXPECT_TRUE(log.records().empty());
  writeFile(dir.path("f"), "x");
  EXPECT_EQ(zarn_file_operations::unlink(dir.path("f").c_str(), 5, {}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path("f")));
}

TEST_F(file_operations_test, AFileThatAppearsIsFoundByALaterProbe) {
  const double created = calls.now + 0.003;
  calls.access = [&](const char*, int) {
    if (calls.now >= created) return 0;
    errno = ENOENT;
    return -1;
  };
  EXPECT_EQ(zarn_file_operations::isFileAvailable(dir.path("late").c_str(), 5), 0);
  EXPECT_EQ(log.count(bex::errors::E2C0016), 4u);
  EXPECT_EQ(calls.sleeps, (std::vector<std::uint64_t>{250000, 500000, 1000000, 2000000}));
}

TEST_F(file_operations_test, TruncateRetriesQuietly) {
  EXPECT_EQ(zarn_file_operations::truncate(-1, 0, 3, {}), EBADF);
  EXPECT_EQ(calls.sleeps.size(), 3u);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(file_operations_test, CreateDirectoryMakesTheFilesDirectory) {
  EXPECT_EQ(zarn_file_operations::createDirectory(dir.path("a/b/file").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("a/b")));
  EXPECT_EQ(zarn_file_operations::createDirectory(dir.path("bad dir/file").c_str()), EINVAL);
  EXPECT_EQ(log.count(bex::errors::E2C0006), 1u);
}

TEST_F(file_operations_test, Queries) {
  int stats = 0;
  calls.stat = [&](const char* p, struct stat* s) {
    ++stats;
    return fake_file_calls::system().stat(p, s);
  };
  unsigned long size = 7;
  EXPECT_EQ(zarn_file_operations::fileByteCount(dir.path("missing").c_str(), size), ENOENT);
  EXPECT_EQ(stats, 10);
  EXPECT_EQ(size, 7u);
  writeFile(dir.path("f"), "12345");
  EXPECT_EQ(zarn_file_operations::fileByteCount(dir.path("f").c_str(), size), 0);
  EXPECT_EQ(size, 5u);
  const utimbuf epoch{0, 0};
  ::utime(dir.path("f").c_str(), &epoch);
  zarn::zarn_datetime time(0);
  EXPECT_EQ(zarn_file_operations::lastModificationTime(dir.path("f").c_str(), time), 0);
  EXPECT_EQ(time.ticks(), 210866803200000000);
  EXPECT_EQ(zarn_file_operations::isFileAccessible(dir.path("missing").c_str()), ENOENT);
  EXPECT_TRUE(zarn_file_operations::realpath(dir.path("missing").c_str()).empty());
  EXPECT_EQ(std::string(zarn_file_operations::realpath(dir.path("./f").c_str()).c_str()), dir.path("f"));
}

TEST(file_operations_text, SizeSuffixAndStatString) {
  using namespace zarn::_zarn_file_operations_detail;
  EXPECT_TRUE(size_suffix(0).empty());
  EXPECT_EQ(std::string(size_suffix(1536).c_str()), " (1KB)");
  EXPECT_EQ(std::string(size_suffix(1073741824).c_str()), " (1GB)");
  struct stat status {};
  status.st_dev = 1;
  status.st_ino = 2;
  status.st_mode = 040755;
  status.st_nlink = 3;
  status.st_uid = 4;
  status.st_gid = 5;
  status.st_rdev = 6;
  status.st_size = -7;
  status.st_blksize = 8;
  status.st_blocks = 9;
  status.st_atime = 10;
  status.st_mtime = 11;
  status.st_ctime = 12;
  EXPECT_EQ(std::string(stat_string(status).c_str()),
            "{st_dev = 1,st_ino = 2,st_mode = 16877,st_nlink = 3,st_uid = 4,st_gid = 5,st_rdev = 6,st_size = "
            "-7,st_blksize = 8,st_blocks = 9,st_atime = 10,st_mtime = 11,st_ctime = 12}");
}

}  // namespace
