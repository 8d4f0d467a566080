#include "toolkit/memory/slab_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "toolkit/util/ostr_stream.h"

namespace {

std::string hexAddress(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
  return text;
}

TEST(SlabDump, WritesEveryFieldByteForByte) {
  bex::memory::memory_slab slab;
  slab._pData = reinterpret_cast<std::byte*>(std::uintptr_t{0x7F0012345600});
  slab.tid = 4242;
  slab._sharedCount.setValue(1);
  slab._refCount.setValue(2);
  slab._derefCount.setValue(3);
  slab._get.setValue(4);
  slab._allocatedByteCount = 2097152;
  slab._slabId = 18446744073709551615UL;
  slab._isFreeList.setValue(1);
  slab._lastRefCount.setValue(0);
  slab._lastDerefCount.setValue(7);
  slab._lastGet.setValue(8);
  slab._resetCount.setValue(9);
  slab._reallocCount.setValue(10);
  slab._completeCount.setValue(11);

  // The report the allocator builds: its own heading, then the dump.
  bex::string_ostr_stream report(2048);
  report << "mpsc_slab_allocator double free:";
  bex::memory::dumpSlab(slab, report);

  const std::string expected =
      "mpsc_slab_allocator double free:"
      "\nSlab @ 0x00007F0012345600"
      "\n this                  = " +
      hexAddress(&slab) + "\n calling thread        = " + std::to_string(::gettid()) +
      "\n tid                   = 4242"
      "\n _sharedCount          = 1"
      "\n _refCount             = 2"
      "\n _derefCount           = 3"
      "\n _get                  = 4"
      "\n _allocatedByteCount   = 2097152"
      "\n _slabId               = 18446744073709551615"
      "\n _isFreeList           = 1"
      "\n _lastRefCount         = 0"
      "\n _lastDerefCount       = 7"
      "\n _lastGet              = 8"
      "\n _resetCount           = 9"
      "\n _reallocCount         = 10"
      "\n _completeCount        = 11";
  EXPECT_EQ(std::string(report.asString().c_str(), report.asString().length()), expected);
}

TEST(SlabDump, AppendsToAnEmptySharedText) {
  bex::memory::memory_slab slab;
  zarn::zarn_string text;  // still the shared empty text
  const zarn::zarn_string other = text;
  bex::string_output_buffer buffer(text);
  bex::memory::dumpSlab(slab, buffer);
  const std::string dump(text.c_str(), text.length());
  EXPECT_EQ(dump.rfind("\nSlab @ 0x0000000000000000\n this                  = 0x", 0), 0u);
  EXPECT_EQ(dump.substr(dump.size() - 27), "\n _completeCount        = 0");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 17);
  EXPECT_TRUE(other.empty());
}

}  // namespace
