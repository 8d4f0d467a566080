#include "zarn/storage/zarn_mmap_file_allocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/zarn/storage/fake_file_calls.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/memory/mmap.h"
#include "zarn/storage/zarn_mmap_file_format.h"

namespace {

using zarn::zarn_mmap_file_allocator;
using zarn::mmap_file_format::slab_label;
using zarn_storage_test::fake_file_calls;
using zarn_storage_test::readFile;
using zarn_storage_test::scratch_directory;
using zarn_storage_test::writeFile;

constexpr std::uint64_t kSlab = 4096;  // a payload of 1 byte plus the label, in whole pages
constexpr std::uint64_t kSlabsPerRegion = 4;
constexpr std::uint64_t kRegion = kSlabsPerRegion * kSlab;
constexpr std::uint64_t kSmallFile = 4096 + kRegion;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

slab_label labelAt(const std::string& file, std::uint64_t offset) {
  slab_label label;
  std::memcpy(&label, file.data() + offset, sizeof(label));
  return label;
}

// What an owner's recovery saw: (sequence, first payload word) in callback order.
using offered = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

offered collect(zarn_mmap_file_allocator& allocator, std::uint64_t owner, bool keep = true) {
  offered seen;
  allocator.recover(owner, [&](void* payload, std::uint64_t byteCount, std::uint64_t sequence) {
    EXPECT_EQ(byteCount, allocator.impl()->slabByteCount() - 128);
    seen.emplace_back(sequence, *static_cast<std::uint64_t*>(payload));
    return keep;
  });
  return seen;
}

class mmap_file_allocator_test : public ::testing::Test {
 protected:
  std::uint64_t openSmall(zarn_mmap_file_allocator& allocator) {
    return allocator.persistentInit(path.c_str(), 1, kSlabsPerRegion, 1, 0);
  }
  void* allocateWith(zarn_mmap_file_allocator& allocator, std::uint64_t owner, std::uint64_t sequence,
                     std::uint64_t word) {
    void* payload = allocator.allocate(owner, sequence);
    *static_cast<std::uint64_t*>(payload) = word;
    return payload;
  }
  // A small file holding in-use slabs of (owner, sequence, first payload word), in allocation order.
  void writeSlabs(const std::vector<std::array<std::uint64_t, 3>>& slabs) {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
    for (const auto& [owner, sequence, word] : slabs) allocateWith(allocator, owner, sequence, word);
  }

  scratch_directory dir;
  std::string path = dir.path("slabs.mmap");
  bex::log_capture_sink log;
};

TEST_F(mmap_file_allocator_test, ANewFileHoldsTheMetadataAndOneRegionOfFreeLabelsByteForByte) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
    allocator.close();
  }
  const std::string file = readFile(path);
  ASSERT_EQ(file.size(), kSmallFile);
  EXPECT_EQ(hex(file.substr(0, 28)),
            "0100000000000000"                  // format number 1
            "7a61726e2d6d6d61702d76312e300000"  // "zarn-mmap-v1.0", zero-padded
            "6ca7e6c9");                        // CRC-32C, register start 0, of bytes 0 to 23
  EXPECT_EQ(file.substr(28, 4096 - 28), std::string(4096 - 28, '\0'));
  EXPECT_EQ(hex(file.substr(4096, 56)),
            "89732c3e"            // CRC-32C, register start 0xFFFFFFFF, of bytes 4 to 55
            "5a455a5544415a4f"    // magic
            "00000000"            // free
            "0010000000000000"    // slab byte count
            "0010000000000000"    // file offset
            "0000000000000000"    // slab index
            "0000000000000000"    // sequence
            "0000000000000000");  // owner
  for (std::uint64_t slab = 0; slab < kSlabsPerRegion; ++slab) {
    const slab_label label = labelAt(file, 4096 + slab * kSlab);
    EXPECT_TRUE(zarn::mmap_file_format::isLabelOf(label, kSlab, 4096 + slab * kSlab));
    EXPECT_EQ(label.sequence, slab);
  }
}

TEST_F(mmap_file_allocator_test, AnAllocatedSlabIsLabelledInUseWithItsOwnerAndSequenceOnDisk) {
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
  void* first = allocator.allocate(1, 1);
  void* second = allocator.allocate(42, 7);
  // First in, first out: the free list was filled in ascending offset.
  EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), static_cast<long>(kSlab));
  allocator.sync(second, 8);
  EXPECT_EQ(hex(readFile(path).substr(8192, 56)),
            "d56c745d"            // CRC
            "5a455a5544415a4f"    // magic
            "01000000"            // in use
            "0010000000000000"    // slab byte count
            "0020000000000000"    // file offset 8192
            "0100000000000000"    // slab index 1
            "0700000000000000"    // sequence
            "2a00000000000000");  // owner
}

TEST_F(mmap_file_allocator_test, GeometryFollowsThePayloadSlabsPerRegionAndMultiplier) {
  struct row {
    std::uint64_t payload, slabsPerRegion, multiplier, slab, region, threshold;
  };
  const row rows[] = {
      {200704, 20, 1, 204800, 4096000, 5}, {200704, 4, 1, 204800, 819200, 1}, {0, 5, 2, 4096, 40960, 1},
      {3968, 8, 1, 4096, 32768, 2},        {3969, 8, 1, 8192, 65536, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.payload);
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(allocator.init(path.c_str(), r.payload, r.slabsPerRegion, r.multiplier, 0), zarn::kMmapCreated);
    EXPECT_EQ(allocator.impl()->slabByteCount(), r.slab);
    EXPECT_EQ(allocator.impl()->regionByteCount(), r.region);
    EXPECT_EQ(allocator.impl()->reserveThreshold(), r.threshold);
    EXPECT_EQ(allocator.impl()->freeSlabCount(), r.multiplier * r.slabsPerRegion);
    EXPECT_EQ(std::filesystem::file_size(path), 4096 + r.region);
  }
}

TEST_F(mmap_file_allocator_test, AScratchFileReplacesWhatWasThereAndIsDeletedAtClose) {
  writeFile(path, "left over");
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(allocator.init(path.c_str(), 1, kSlabsPerRegion, 1, 1), zarn::kMmapCreated);
  EXPECT_EQ(std::filesystem::file_size(path), kSmallFile);
  EXPECT_EQ(allocator.init(path.c_str(), 1, kSlabsPerRegion, 1, 0), zarn::kMmapFailed);
  EXPECT_EQ(allocator.open(path.c_str()), zarn::kMmapFailed);
  allocator.close();
  EXPECT_FALSE(allocator.isOpen());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(allocator.persistentInit(path.c_str(), 1, kSlabsPerRegion, 1, 0), zarn::kMmapFailed);
}

TEST_F(mmap_file_allocator_test, OwnersRecoverTheirSlabsInSequenceOrderOnceAfterARestart) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
    std::strcpy(static_cast<char*>(allocator.pUserMetadata()), "client header");
    allocator.syncUserMetadata();
    allocateWith(allocator, 7, 50, 500);
    void* released = allocateWith(allocator, 7, 10, 100);
    allocateWith(allocator, 8, 20, 200);
    allocateWith(allocator, 7, 30, 300);
    void* retagged = allocateWith(allocator, 9, 1, 900);  // the second region's first slab
    allocator.realloc(retagged, 7, 40);
    allocator.deallocate(released);
    allocator.close();
  }
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_STREQ(static_cast<char*>(allocator.pUserMetadata()), "client header");
  EXPECT_EQ(allocator.impl()->fileByteCount(), 4096 + 2 * kRegion);
  EXPECT_EQ(allocator.impl()->sequenceCounter(), 51u);
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 4u);
  EXPECT_EQ(collect(allocator, 7), (offered{{30, 300}, {40, 900}, {50, 500}}));
  EXPECT_EQ(collect(allocator, 7), offered{});
  EXPECT_EQ(collect(allocator, 9), offered{});
  // Released before the restart: free, zeroed, first in the free list.
  void* reused = allocator.allocate(1, 1);
  EXPECT_EQ(*static_cast<std::uint64_t*>(reused), 0u);
  EXPECT_EQ(labelAt(readFile(path), 8192).ownerKey, 1u);
}

TEST_F(mmap_file_allocator_test, ASlabWhoseOwnerDeclinesItIsFreedAfterTheEarlierFreeSlabs) {
  writeSlabs({{5, 1, 11}, {5, 2, 22}});
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_EQ(collect(allocator, 5, false), (offered{{1, 11}, {2, 22}}));
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 4u);
  std::vector<char*> order;
  for (int i = 0; i < 4; ++i) order.push_back(static_cast<char*>(allocator.allocate(6, i)));
  // Slabs 2 and 3 were free at recovery; the declined slabs 0 and 1 follow in the order released.
  EXPECT_EQ(order[1] - order[0], static_cast<long>(kSlab));
  EXPECT_EQ(order[2] - order[0], -2 * static_cast<long>(kSlab));
  EXPECT_EQ(*reinterpret_cast<std::uint64_t*>(order[2]), 11u) << "declined payloads are not zeroed";
}

TEST_F(mmap_file_allocator_test, AReleaseAfterShutdownLeavesTheSlabInUseForTheNextRecovery) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
    void* payload = allocateWith(allocator, 3, 9, 99);
    allocator.shutdown();
    allocator.deallocate(payload);
    EXPECT_EQ(allocator.impl()->freeSlabCount(), 3u) << "the slab must not be handed out again";
    EXPECT_NE(allocator.allocate(4, 1), payload);
  }
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_EQ(collect(allocator, 3), (offered{{9, 99}}));
}

TEST_F(mmap_file_allocator_test, OfTwoSlabsWithTheSameOwnerAndSequenceOnlyTheFirstIsOffered) {
  writeSlabs({{2, 5, 1}, {2, 5, 2}});
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_EQ(collect(allocator, 2), (offered{{5, 1}}));
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 2u);
}

TEST_F(mmap_file_allocator_test, ACallbackThatThrowsLeavesTheRestOfTheOwnersSlabsToCollect) {
  writeSlabs({{2, 1, 1}, {2, 2, 2}});
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_THROW(allocator.recover(2, {}), std::bad_function_call);
  EXPECT_THROW(allocator.recover(2,
                                 [](void*, std::uint64_t, std::uint64_t sequence) {
                                   if (sequence == 2) throw std::runtime_error("refused");
                                   return false;
                                 }),
               std::runtime_error);
  EXPECT_EQ(collect(allocator, 2), (offered{{2, 2}}));
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 3u);
}

TEST_F(mmap_file_allocator_test, ReadModeTakesTheGeometryFromTheFileAndFreesNothing) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(allocator.persistentInit(path.c_str(), 5000, 2, 1, 0), zarn::kMmapCreated);
    allocateWith(allocator, 1, 3, 33);
  }
  zarn_mmap_file_allocator reader;
  ASSERT_EQ(reader.open(path.c_str()), zarn::kMmapRecovered);
  EXPECT_EQ(reader.impl()->slabByteCount(), 8192u);
  EXPECT_EQ(reader.impl()->freeSlabCount(), 0u);
  std::vector<std::uint64_t> byteCounts;
  reader.recover(1, [&](void*, std::uint64_t byteCount, std::uint64_t) {
    byteCounts.push_back(byteCount);
    return false;
  });
  EXPECT_EQ(byteCounts, std::vector<std::uint64_t>{8192 - 128});
  EXPECT_EQ(reader.impl()->freeSlabCount(), 0u);
  // Nothing is free, so the first allocation grows the file by one slab.
  EXPECT_NE(reader.allocate(1, 4), nullptr);
  EXPECT_EQ(std::filesystem::file_size(path), 4096 + 3 * 8192u);
  EXPECT_EQ(labelAt(readFile(path), 4096).state, zarn::mmap_file_format::slab_state::in_use);
}

TEST_F(mmap_file_allocator_test, ReadModeStopsItsScanAtTheLastWholeSlab) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(allocator.persistentInit(path.c_str(), 5000, 2, 1, 0), zarn::kMmapCreated);
    allocateWith(allocator, 1, 3, 33);
  }
  std::filesystem::resize_file(path, 4096 + 8192 + 4096);
  zarn_mmap_file_allocator reader;
  ASSERT_EQ(reader.open(path.c_str()), zarn::kMmapRecovered);
  EXPECT_EQ(collect(reader, 1), (offered{{3, 33}}));
}

// Files that must be refused as they are, without a byte changed.
class mmap_file_refusal_test : public mmap_file_allocator_test {
 protected:
  void writeValidFile() { writeSlabs({{1, 1, 1}}); }
  void patch(std::uint64_t offset, const std::string& bytes) {
    std::string file = readFile(path);
    file.replace(offset, bytes.size(), bytes);
    writeFile(path, file);
  }
  void expectRefused() {
    const std::string before = readFile(path);
    {
      zarn_mmap_file_allocator allocator;
      EXPECT_EQ(openSmall(allocator), zarn::kMmapFailed);
      EXPECT_FALSE(allocator.isOpen());
    }
    EXPECT_EQ(readFile(path), before);
  }
};

TEST_F(mmap_file_refusal_test, ABrokenOrMisplacedLabelFailsRecovery) {
  const std::pair<std::uint64_t, std::string> damages[] = {
      {4096 + kSlab + 40, "x"},                    // sequence changed under the CRC
      {4096 + 2 * kSlab + 4, "ZEZUDAZP"},          // magic
      {4096 + 3 * kSlab, std::string(128, '\0')},  // a label never written
  };
  for (const auto& [offset, bytes] : damages) {
    SCOPED_TRACE(offset);
    writeValidFile();
    patch(offset, bytes);
    expectRefused();
    std::filesystem::remove(path);
  }
}

TEST_F(mmap_file_refusal_test, ALabelCopiedToAnotherPlaceFailsRecovery) {
  writeValidFile();
  patch(4096 + kSlab, readFile(path).substr(4096, 128));
  expectRefused();
}

TEST_F(mmap_file_refusal_test, AFileSizeThatIsNotWholeRegionsFailsRecovery) {
  for (const std::uint64_t size : {kSmallFile - kSlab, kSmallFile + kSlab}) {
    SCOPED_TRACE(size);
    writeValidFile();
    std::filesystem::resize_file(path, size);
    expectRefused();
    std::filesystem::remove(path);
  }
}

TEST_F(mmap_file_refusal_test, MetadataOfAnotherFormatOrWithABrokenCrcIsReported) {
  writeValidFile();
  patch(0, std::string("\x02", 1));
  patch(24, std::string("\x0f\x96\xda\x02", 4));  // the CRC of the block with format 2
  expectRefused();
  patch(0, std::string("\x01", 1));
  expectRefused();
  const auto texts = log.texts(bex::errors::E000064);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("version          = 2\n  expected version = 1\n  file crc32       = 47879695\n"
                          "  computed crc32   = 47879695"),
            std::string::npos)
      << texts[0];
  EXPECT_NE(texts[1].find("version          = 1\n"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("file crc32       = 47879695\n  computed crc32   = 3387336556"), std::string::npos)
      << texts[1];
}

TEST_F(mmap_file_refusal_test, AShortMetadataBlockIsReported) {
  writeFile(path, std::string(100, '\0'));
  zarn_mmap_file_allocator allocator;
  EXPECT_EQ(allocator.open(path.c_str()), zarn::kMmapFailed);
  EXPECT_EQ(log.count(bex::errors::E000065), 1u);
}

TEST_F(mmap_file_allocator_test, AFileThatCannotGrowGivesNoMoreSlabs) {
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
  for (std::uint64_t i = 0; i < kSlabsPerRegion; ++i) ASSERT_NE(allocator.allocate(1, i), nullptr);
  fake_file_calls calls;
  // Each failed write takes a second, so the extension gives up after its ten seconds.
  calls.pwrite = [&](int, const void*, std::size_t, off_t) -> ssize_t {
    calls.now += 1.0;
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(allocator.allocate(1, 9), nullptr);
  allocator.reserveCheck();
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 0u);
}

// Refuses shared file mappings while it lives.
class refused_file_mappings {
 public:
  refused_file_mappings() : _previous(bex::_mmap_detail::installCalls(&_calls)) {}
  ~refused_file_mappings() { bex::_mmap_detail::installCalls(_previous); }

 private:
  static void* map(void* address, std::uint64_t byteCount, int protection, int flags, int fd, std::uint64_t offset) {
    if (fd >= 0) {
      errno = ENOMEM;
      return MAP_FAILED;
    }
    return bex::_mmap_detail::systemCalls().map(address, byteCount, protection, flags, fd, offset);
  }
  bex::_mmap_detail::mapping_calls _calls = [] {
    bex::_mmap_detail::mapping_calls calls = bex::_mmap_detail::systemCalls();
    calls.map = map;
    return calls;
  }();
  const bex::_mmap_detail::mapping_calls* _previous;
};

TEST_F(mmap_file_allocator_test, ARegionThatCannotBeMappedIsCutOffSoTheFileStillRecovers) {
  {
    zarn_mmap_file_allocator allocator;
    ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
    for (std::uint64_t i = 0; i < kSlabsPerRegion; ++i) allocateWith(allocator, 1, i, i);
    {
      refused_file_mappings refused;
      EXPECT_EQ(allocator.allocate(1, 9), nullptr);
    }
    EXPECT_EQ(std::filesystem::file_size(path), kSmallFile);
    allocateWith(allocator, 1, 4, 4);
  }
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(openSmall(allocator), zarn::kMmapRecovered);
  EXPECT_EQ(collect(allocator, 1), (offered{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
}

TEST_F(mmap_file_allocator_test, ReinitStartsAnEmptyFileWithTheSameGeometry) {
  zarn_mmap_file_allocator allocator;
  EXPECT_EQ(allocator.reinit(), zarn::kMmapFailed);
  ASSERT_EQ(openSmall(allocator), zarn::kMmapCreated);
  for (std::uint64_t i = 0; i < 6; ++i) allocateWith(allocator, 1, i, i);
  EXPECT_EQ(allocator.reinit(), zarn::kMmapCreated);
  EXPECT_EQ(std::filesystem::file_size(path), kSmallFile);
  EXPECT_EQ(allocator.impl()->freeSlabCount(), kSlabsPerRegion);
}

TEST_F(mmap_file_allocator_test, TheReserveCheckGrowsTheFileBeforeAllocationMustWait) {
  zarn_mmap_file_allocator allocator;
  ASSERT_EQ(allocator.persistentInit(path.c_str(), 1, 8, 1, 0), zarn::kMmapCreated);
  allocator.reserveCheck();
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 8u);
  for (int i = 0; i < 7; ++i) allocator.allocate(1, i);
  allocator.reserveCheck();
  EXPECT_EQ(allocator.impl()->freeSlabCount(), 9u);
  EXPECT_EQ(std::filesystem::file_size(path), 4096 + 2 * 8 * kSlab);
}

}  // namespace
