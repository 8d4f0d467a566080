#include "toolkit/memory/mmap.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolkit/memory/refusing_mapping_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/log_sink.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/system_memory.h"

namespace {

namespace detail = bex::_mmap_detail;

struct counters {
  std::uint64_t mapped = detail::g_mappedCount.load();
  std::uint64_t unmapped = detail::g_unmappedCount.load();
  std::uint64_t mappedBytes = detail::g_mappedByteCount.load();
  std::uint64_t unmappedBytes = detail::g_unmappedByteCount.load();

  counters since(const counters& before) const {
    counters delta = *this;
    delta.mapped -= before.mapped;
    delta.unmapped -= before.unmapped;
    delta.mappedBytes -= before.mappedBytes;
    delta.unmappedBytes -= before.unmappedBytes;
    return delta;
  }
  bool operator==(const counters&) const = default;
};

counters delta(std::uint64_t mapped, std::uint64_t unmapped, std::uint64_t mappedBytes, std::uint64_t unmappedBytes) {
  counters c;
  c.mapped = mapped;
  c.unmapped = unmapped;
  c.mappedBytes = mappedBytes;
  c.unmappedBytes = unmappedBytes;
  return c;
}

void PrintTo(const counters& c, std::ostream* out) {
  *out << "{mapped " << c.mapped << ", unmapped " << c.unmapped << ", mapped bytes " << c.mappedBytes
       << ", unmapped bytes " << c.unmappedBytes << "}";
}

TEST(Mmap, MappingsUnmappingsAndResizesAreCounted) {
  const counters before;
  auto* memory = static_cast<char*>(bex::mmap(4096, 0));
  memory[4095] = 1;  // private read-write
  EXPECT_EQ(counters().since(before), delta(1, 0, 4096, 0));

  auto* grown = static_cast<char*>(bex::mremap(memory, 4096, 8192, MREMAP_MAYMOVE));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[4095], 1);
  EXPECT_EQ(counters().since(before), delta(1, 0, 4096 + 8192, 4096));

  EXPECT_EQ(bex::munmap(grown, 8192), 0);
  EXPECT_EQ(counters().since(before), delta(1, 1, 4096 + 8192, 4096 + 8192));
}

TEST(Mmap, SystemLayerNamesForwardToTheAccountedFunctions) {
  const counters before;
  void* memory = bex::system::memory::mmap(8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, 0);
  EXPECT_EQ(bex::system::memory::mprotect(memory, 8192, PROT_READ), 0);
  EXPECT_EQ(bex::system::memory::mremap(memory, 8192, 1ULL << 40, 0), nullptr);  // cannot grow in place
  EXPECT_EQ(bex::system::memory::munmap(memory, 8192), 0);
  EXPECT_EQ(counters().since(before), delta(1, 1, 8192, 8192));
}

TEST(Mmap, FileMappingsAreCountedAndFailuresReported) {
  bex::log_capture_sink sink;
  char path[] = "/tmp/zarn_mmap_testXXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  const zarn::zarn_string name(path);

  const counters before;
  void* mapped = bex::mmap(name, 4096, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(bex::munmap(name, mapped, 4096), 0);
  EXPECT_EQ(counters().since(before), delta(1, 1, 4096, 4096));
  ::close(fd);
  ::unlink(path);
  EXPECT_TRUE(sink.records().empty());

  const counters beforeFailure;
  errno = 0;
  EXPECT_EQ(bex::mmap(zarn::zarn_string("journal.dat"), 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 8192), nullptr);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(counters().since(beforeFailure), delta(0, 0, 0, 0));
  const auto counts =
      std::to_string(detail::g_mappedCount.load()) +
      "\n ZARN unmapped count   = " + std::to_string(detail::g_unmappedCount.load()) +
      "\n ZARN active map count = " + std::to_string(detail::g_mappedCount.load() - detail::g_unmappedCount.load());
  EXPECT_EQ(sink.texts(bex::errors::E2C0013),
            std::vector<std::string>{"mmap failed:\n file name      = journal.dat\n size requested = 4096 bytes\n"
                                     " offset         = 8192 bytes\n errno          = Bad file descriptor\n"});
  EXPECT_EQ(sink.texts(bex::errors::E000072),
            std::vector<std::string>{"mmap failure:\n path                  = journal.dat\n"
                                     " system errno          = Bad file descriptor\n"
                                     " mmap byte count       = 4096\n mmap offset           = 8192\n"
                                     " mmap protection       = PROT_READ | PROT_WRITE \n"
                                     " mmap flags            = MAP_SHARED \n ZARN mapped count     = " +
                                     counts + "\n"});
}

TEST(Mmap, RefusedUnmapAndProtectionChangeAreReported) {
  bex::log_capture_sink sink;
  void* misaligned = reinterpret_cast<void*>(1);
  const counters before;

  errno = 0;
  EXPECT_EQ(bex::munmap(misaligned, 4096), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(bex::munmap(zarn::zarn_string("sow.dat"), misaligned, 4096), -1);
  EXPECT_EQ(bex::mprotect(misaligned, 8192, PROT_READ), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(bex::mprotect(zarn::zarn_string("sow.dat"), misaligned, 8192, PROT_READ), -1);
  EXPECT_EQ(counters().since(before), delta(0, 0, 0, 0));

  EXPECT_EQ(
      sink.texts(bex::errors::E2C0026),
      std::vector<std::string>{"munmap failed:\n size requested = 4096 bytes\n errno          = Invalid argument\n"});
  EXPECT_EQ(sink.texts(bex::errors::E2C0025),
            std::vector<std::string>{"munmap failed:\n file name      = sow.dat\n size requested = 4096 bytes\n"
                                     " errno          = Invalid argument\n"});
  EXPECT_EQ(
      sink.texts(bex::errors::E2C0028),
      std::vector<std::string>{"mprotect failed:\n size requested = 8192 bytes\n errno          = Invalid argument\n"});
  EXPECT_EQ(sink.texts(bex::errors::E2C0027),
            std::vector<std::string>{"mprotect failed:\n file name      = sow.dat\n size requested = 8192 bytes\n"
                                     " errno          = Invalid argument\n"});
}

TEST(Mmap, FlagsAndProtectionTexts) {
  struct example {
    int bits;
    const char* text;
  };
  const example flags[] = {
      {0, ""},
      {MAP_SHARED | MAP_PRIVATE, "MAP_SHARED "},
      {MAP_PRIVATE, "MAP_PRIVATE "},
      {MAP_ANONYMOUS, "| MAP_ANONYMOUS "},
      {MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, "MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB "},
      {MAP_SHARED | MAP_POPULATE, "MAP_SHARED "},
  };
  for (const example& e : flags) {
    EXPECT_EQ(detail::flagsAsString(e.bits), e.text) << e.bits;
  }
  const example protections[] = {
      {PROT_NONE, "PROT_NONE "},
      {PROT_READ, "PROT_READ "},
      {PROT_WRITE, "PROT_WRITE "},
      {PROT_EXEC, "PROT_EXEC "},
      {PROT_READ | PROT_WRITE, "PROT_READ | PROT_WRITE "},
      {PROT_READ | PROT_WRITE | PROT_EXEC, "PROT_READ | PROT_WRITE | PROT_EXEC "},
  };
  for (const example& e : protections) {
    EXPECT_EQ(detail::protAsString(e.bits), e.text) << e.bits;
  }
}

using bex::memory::testing::refusing_system;
using bex::memory::testing::refusing_system_installed;

void* mapAnonymous(int flags) {
  return detail::mapAnonymous(4096, PROT_READ | PROT_WRITE, flags | MAP_PRIVATE | MAP_ANONYMOUS, 0,
                              refusing_system::calls);
}

TEST(MmapRetry, HugePagesAreDroppedWhileTheHostHasNone) {
  bex::system::init();
  ASSERT_FALSE(bex::system::isHugePagesSupported());
  refusing_system::reset(0, ENOMEM);
  void* memory = mapAnonymous(MAP_HUGETLB);
  ASSERT_EQ(refusing_system::flagsSeen.size(), 1u);
  EXPECT_EQ(refusing_system::flagsSeen[0] & MAP_HUGETLB, 0);
  bex::munmap(memory, 4096);
}

TEST(MmapRetry, ShortageIsRetriedAtOnceThenEvery100Milliseconds) {
  refusing_system::reset(1, ENOMEM);
  const counters before;
  void* memory = mapAnonymous(0);
  EXPECT_EQ(refusing_system::flagsSeen.size(), 2u);
  EXPECT_EQ(refusing_system::sleeps, 0);
  EXPECT_EQ(counters().since(before), delta(1, 0, 4096, 0));
  bex::munmap(memory, 4096);

  refusing_system::reset(5, ENOMEM);
  memory = mapAnonymous(0);
  EXPECT_EQ(refusing_system::flagsSeen.size(), 6u);
  EXPECT_EQ(refusing_system::sleeps, 4);
  EXPECT_EQ(refusing_system::clock, 400000000u);
  bex::munmap(memory, 4096);

  refusing_system::reset(2 + 9, ENOMEM);  // the attempt at one second succeeds
  memory = mapAnonymous(0);
  EXPECT_EQ(refusing_system::sleeps, 10);
  bex::munmap(memory, 4096);
}

TEST(MmapRetry, InstalledCallsServeEveryAccountedFunction) {
  const refusing_system_installed installed(1, ENOMEM);
  void* memory = bex::mmap(4096, 0);
  EXPECT_EQ(refusing_system::flagsSeen.size(), 2u);

  bex::log_capture_sink sink;
  refusing_system::refuseUnmap = true;
  refusing_system::refuseRemap = true;
  const counters before;
  EXPECT_EQ(bex::mremap(memory, 4096, 8192, MREMAP_MAYMOVE), nullptr);
  errno = 0;
  EXPECT_EQ(bex::munmap(memory, 4096), -1);
  EXPECT_EQ(errno, EBUSY);  // kept through the report
  EXPECT_EQ(counters().since(before), delta(0, 0, 0, 0));
  EXPECT_EQ(sink.texts(bex::errors::E2C0026), std::vector<std::string>{"munmap failed:\n size requested = 4096 bytes\n"
                                                                       " errno          = Device or resource busy\n"});
  refusing_system::refuseUnmap = false;
  EXPECT_EQ(bex::munmap(memory, 4096), 0);
}

TEST(MmapStats, AccountsForMappingsMadeElsewhere) {
  const counters before;
  bex::mmap_stats::mmap(4096);
  bex::mmap_stats::mremap(4096, 12288);
  bex::mmap_stats::munmap(12288);
  EXPECT_EQ(counters().since(before), delta(1, 1, 4096 + 12288, 4096 + 12288));
}

// A death test's pattern matching `text` literally.
std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) {
      pattern += '\\';
    }
    pattern += c;
  }
  return pattern;
}

TEST(MmapReportDeathTest, RefusedAnonymousMappingReportTexts) {
  ::unsetenv("ZARN_ABORT");
  EXPECT_EXIT(
      {
        bex::zarn_logger::init();
        detail::logMmapError(EACCES, 65536, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, 7, 3);
      },
      ::testing::ExitedWithCode(255),
      literally("critical: 2C-0014 mmap failed:\n size requested = 65536 bytes\n offset         = 8192 bytes\n"
                " errno          = Permission denied\n") +
          "(.|\n)*" +
          literally("emergency: 00-0046 mmap failure:\n system errno          = Permission denied\n"
                    " mmap byte count       = 65536\n mmap offset           = 8192\n"
                    " mmap protection       = PROT_READ | PROT_WRITE \n"
                    " mmap flags            = MAP_PRIVATE | MAP_ANONYMOUS \n ZARN mapped count     = 7\n"
                    " ZARN unmapped count   = 3\n ZARN active map count = 4\nBACKTRACE:\n"));
}

// The logger exists in the dying child, so both reports reach standard error.
void mapAnonymousWithLogger(int flags) {
  bex::zarn_logger::init();
  mapAnonymous(flags);
  std::exit(0);
}

TEST(MmapRetryDeathTest, LastingShortageEndsTheProcessAfterOneSecond) {
  ::unsetenv("ZARN_ABORT");
  refusing_system::reset(2 + 10, ENOMEM);  // the attempt at one second is refused too
  EXPECT_EXIT(mapAnonymousWithLogger(MAP_HUGETLB), ::testing::ExitedWithCode(255),
              "mmap failed:\n size requested = 4096 bytes\n offset         = 0 bytes\n"
              " errno          = Cannot allocate memory(.|\n)*"
              "system errno          = Cannot allocate memory(.|\n)*"
              "mmap flags            = MAP_PRIVATE \\| MAP_ANONYMOUS \n(.|\n)*BACKTRACE");
}

TEST(MmapRetryDeathTest, OtherErrorsEndTheProcessAtOnce) {
  ::unsetenv("ZARN_ABORT");
  refusing_system::reset(1, EACCES);
  EXPECT_EXIT(mapAnonymousWithLogger(MAP_HUGETLB), ::testing::ExitedWithCode(255),
              "errno          = Permission denied(.|\n)*"
              "mmap flags            = MAP_PRIVATE \\| MAP_ANONYMOUS \\| MAP_HUGETLB \n");
}

// A log target that maps memory for every record it writes, as the logger's own allocator will.
class mapping_sink final : public bex::log_sink {
 public:
  void write(const bex::error_id&, const char*, std::size_t) override { bex::mmap(4096, 0); }
};

TEST(MmapRetryDeathTest, MappingRefusedWhileReportingDoesNotReportItself) {
  ::unsetenv("ZARN_ABORT");
  EXPECT_EXIT(
      {
        bex::zarn_logger::init();
        mapping_sink sink;
        bex::zarn_logger::setTestSink(&sink);
        refusing_system::reset(1000, EACCES);
        detail::installCalls(&refusing_system::calls);
        bex::mmap(4096, 0);
      },
      ::testing::ExitedWithCode(255),
      "^00-0041 ZARN encountered a fatal condition and is exiting: "
      "mmap failed while an mmap failure was being reported\\.\n$");
}

}  // namespace
