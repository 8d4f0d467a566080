#include "zarn/storage/zarn_gzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/zarn/storage/fake_file_calls.h"
#include "zarn/storage/zarn_gzip_file.h"

namespace {

using zarn::zarn_gzip_file;
using zarn::zarn_gzip::gzip;
using zarn_storage_test::fake_file_calls;
using zarn_storage_test::readFile;
using zarn_storage_test::scratch_directory;
using zarn_storage_test::writeFile;

std::string gunzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::string out;
  char buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<std::size_t>(n));
  gzclose(file);
  return out;
}

bool gzipToolAccepts(const std::string& path) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) return true;
  return std::system(("gzip -t '" + path + "'").c_str()) == 0;
}

std::string sample(std::size_t size) {
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) out += "record " + std::to_string(i * 7919 % 100003) + "\n";
  out.resize(size);
  return out;
}

class gzip_test : public ::testing::Test {
 protected:
  scratch_directory dir;
};

TEST_F(gzip_test, FilesAndMemoryCompressToValidGzipFiles) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3000000}}) {
    const std::string content = sample(size);
    writeFile(dir.path("src"), content);
    const std::string fromFile = dir.path("file" + std::to_string(size) + ".gz");
    const std::string fromMemory = dir.path("memory" + std::to_string(size) + ".gz");
    ASSERT_EQ(gzip(dir.path("src").c_str(), fromFile.c_str(), {}), 0);
    ASSERT_EQ(gzip("", content.data(), content.size(), fromMemory.c_str(), {}), 0);
    for (const std::string& path : {fromFile, fromMemory}) {
      EXPECT_EQ(gunzip(path), content);
      EXPECT_TRUE(gzipToolAccepts(path));
      zarn_gzip_file file;
      ASSERT_TRUE(file.open(path.c_str(), O_RDONLY, "rb"));
      EXPECT_EQ(file.fileByteCount(), size);
    }
    EXPECT_EQ(readFile(dir.path("src")), content);
  }
}

TEST_F(gzip_test, CancelledOrFailedCompressionsLeaveNoDestination) {
  writeFile(dir.path("src"), sample(1000));
  EXPECT_EQ(gzip(dir.path("src").c_str(), dir.path("a.gz").c_str(), [] { return false; }), 1);
  int chunks = 0;
  const std::string data = sample(1000000);
  EXPECT_EQ(gzip("", data.data(), data.size(), dir.path("b.gz").c_str(), [&] { return ++chunks < 3; }), 1);
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(gzip(dir.path("missing").c_str(), dir.path("c.gz").c_str(), {}), ENOENT);
  writeFile(dir.path("d.gz"), "old");
  EXPECT_EQ(gzip(dir.path("src").c_str(), dir.path("d.gz").c_str(), {}), EEXIST);
  EXPECT_EQ(readFile(dir.path("d.gz")), "old");
  for (const char* name : {"a.gz", "b.gz", "c.gz"}) EXPECT_FALSE(std::filesystem::exists(dir.path(name))) << name;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    EXPECT_NE(entry.path().extension(), ".tmp");
  }
}

TEST_F(gzip_test, AFinalFlushThatFailsFailsTheCompression) {
  // The destination's descriptor is a full device: the data stays in zlib's buffer until the final close.
  fake_file_calls calls;
  const std::string destination = dir.path("full.gz");
  calls.open = [&](const char* path, int flags, mode_t mode) {
    if (path == destination) return fake_file_calls::system().open("/dev/full", O_WRONLY, 0);
    return fake_file_calls::system().open(path, flags, mode);
  };
  const std::string data = sample(1000);
  EXPECT_EQ(gzip("", data.data(), data.size(), destination.c_str(), {}), ENOSPC);
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(gzip_test, TrailerLengths) {
  writeFile(dir.path("short"), "abc");
  writeFile(dir.path("trailer"), std::string("\x1f\x8b....") + "\x78\x56\x34\x12");
  zarn_gzip_file file;
  EXPECT_TRUE(file.open(dir.path("short").c_str(), O_RDONLY, "rb"));
  EXPECT_EQ(file.fileByteCount(), 0u);
  EXPECT_TRUE(file.open(dir.path("trailer").c_str(), O_RDONLY, "rb"));
  EXPECT_EQ(file.fileByteCount(), 0x12345678u);
  file.close();
  EXPECT_EQ(file.fileByteCount(), 0x12345678u);  // read through the stored path
}

TEST_F(gzip_test, WrappingADescriptorLeavesTheCallersOpen) {
  const int fd = ::open(dir.path("mine.gz").c_str(), O_RDWR | O_CREAT, 0600);
  zarn_gzip_file file;
  EXPECT_EQ(file.close(), Z_OK);  // never opened: nothing happens
  ASSERT_TRUE(file.open(fd, "wb6"));
  EXPECT_EQ(gzwrite(file.handle(), "hello", 5), 5);
  EXPECT_EQ(file.close(), Z_OK);
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  ::close(fd);
  EXPECT_EQ(gunzip(dir.path("mine.gz")), "hello");
}

}  // namespace
