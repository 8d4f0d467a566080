#include "zarn/engine/zarn_thread_tsd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "toolkit/memory/mmap_stats.h"
#include "zarn/engine/zarn_thread_tsd_impl.h"

namespace zarn {
namespace {

using tsd = zarn_thread_tsd;

std::uint64_t mappedBytes() {
  return bex::_mmap_detail::g_mappedByteCount.load() - bex::_mmap_detail::g_unmappedByteCount.load();
}

void* tag(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

class ZarnThreadTsdTest : public ::testing::Test {
 protected:
  void SetUp() override { tsd::init(); }
  void TearDown() override { tsd::terminate(); }
};

TEST(ZarnThreadTsdLifecycle, CreateKeyBeforeInitAndInitTerminateInitOnOneThread) {
  tsd::terminate();
  EXPECT_EQ(tsd::state(), 0);
  EXPECT_EQ(tsd::create_key(), 0u);

  tsd::init();
  const std::uint64_t key = tsd::create_key();
  ASSERT_EQ(tsd::get(key), nullptr);
  tsd::set(key, tag(1));
  ASSERT_EQ(tsd::get(key), tag(1));
  ASSERT_EQ(tsd::get(70000), nullptr);
  tsd::set(70000, tag(2));
  ASSERT_EQ(tsd::get(70000), tag(2));
  EXPECT_EQ(tsd::registered_count(), 1u);

  tsd::terminate();
  EXPECT_EQ(tsd::state(), 0);
  EXPECT_EQ(tsd::_pKeys, nullptr);
  EXPECT_EQ(tsd::_pSlowTable, nullptr);

  tsd::init();
  const std::uint64_t again = tsd::create_key();
  EXPECT_EQ(again, key);  // the new state numbers keys from 0 again
  EXPECT_EQ(tsd::get(again), nullptr);
  tsd::set(again, tag(3));
  EXPECT_EQ(tsd::get(again), tag(3));
  EXPECT_EQ(tsd::get(70000), nullptr);
  tsd::set(70000, tag(4));
  EXPECT_EQ(tsd::get(70000), tag(4));
  tsd::terminate();
}

TEST(ZarnThreadTsdLifecycle, GetAndSetBuildTheStateWhenEmpty) {
  tsd::terminate();
  EXPECT_EQ(tsd::get(5), nullptr);
  EXPECT_EQ(tsd::state(), 2);
  tsd::terminate();
  tsd::set(5, tag(1));
  EXPECT_EQ(tsd::state(), 2);
  tsd::terminate();
}

TEST_F(ZarnThreadTsdTest, DeletedFastKeyHidesEveryValueAndIsReusedOnce) {
  const std::uint64_t key = tsd::create_key();
  tsd::get(key);
  tsd::set(key, tag(7));
  void* seenByOther = tag(99);
  std::thread([&] {
    tsd::get(key);
    tsd::set(key, tag(8));
    tsd::delete_key(key);
    seenByOther = tsd::get(key);
  }).join();
  EXPECT_EQ(seenByOther, nullptr);
  EXPECT_EQ(tsd::get(key), nullptr);

  tsd::delete_key(key);  // twice: still once in the free set
  EXPECT_EQ(tsd::create_key(), key);
  EXPECT_EQ(tsd::get(key), nullptr);  // the old value belongs to the earlier use of the number
  EXPECT_NE(tsd::create_key(), key);
}

TEST_F(ZarnThreadTsdTest, SlowKeysAreValuesOfTheOwnThreadOnly) {
  constexpr std::uint64_t key = tsd::kFastKeyCount + 5;
  tsd::set(key, tag(1));  // no slow table yet: not kept
  EXPECT_EQ(tsd::get(key), nullptr);
  tsd::set(key, tag(1));
  EXPECT_EQ(tsd::get(key), tag(1));
  tsd::set(key, tag(2));
  EXPECT_EQ(tsd::get(key), tag(2));

  void* seenByOther = tag(99);
  std::thread([&] { seenByOther = tsd::get(key); }).join();
  EXPECT_EQ(seenByOther, nullptr);

  tsd::delete_key(key);
  EXPECT_EQ(tsd::get(key), nullptr);
  EXPECT_EQ(tsd::get(tsd::kNoKey), nullptr);
  tsd::set(tsd::kNoKey, tag(3));
  EXPECT_EQ(tsd::get(tsd::kNoKey), nullptr);
}

TEST_F(ZarnThreadTsdTest, KeysPastTheFastRangeAreSlowAndNeverReused) {
  std::uint64_t key = 0;
  for (std::uint64_t i = 0; i <= tsd::kFastKeyCount; ++i) key = tsd::create_key();
  EXPECT_EQ(key, tsd::kFastKeyCount);
  tsd::delete_key(key);
  EXPECT_EQ(tsd::create_key(), tsd::kFastKeyCount + 1);
}

// A thread that ends gives back its slot array and its overflow table, heap or mapped.
TEST_F(ZarnThreadTsdTest, EndingThreadFreesItsArrayAndOverflowTable) {
  struct Case {
    std::uint64_t slowKeys;
    bool mapped;
  };
  for (const Case c : {Case{3, false}, Case{20000, true}}) {
    SCOPED_TRACE(c.slowKeys);
    const std::uint64_t mappedBefore = mappedBytes();
    const std::uint64_t registeredBefore = tsd::registered_count();
    const void* array = nullptr;
    std::uint64_t tableBytes = 0;
    std::thread([&] {
      tsd::get(1);
      tsd::set(1, tag(1));
      for (std::uint64_t i = 0; i < c.slowKeys; ++i) {
        tsd::get(tsd::kFastKeyCount + i);
        tsd::set(tsd::kFastKeyCount + i, tag(i + 1));
      }
      array = tsd::_pKeys;
      tableBytes = tsd::_pSlowTable->memoryByteCount();
      EXPECT_EQ(tsd::_pKeys->slowTable, tsd::_pSlowTable);
      EXPECT_TRUE(tsd::is_registered(array));
    }).join();
    EXPECT_EQ(tableBytes > 0xffff, c.mapped);
    EXPECT_FALSE(tsd::is_registered(array));
    EXPECT_EQ(tsd::registered_count(), registeredBefore);
    EXPECT_EQ(mappedBytes(), mappedBefore);
  }
}

TEST_F(ZarnThreadTsdTest, ReleaseOfAnAddressNotRegisteredChangesNothing) {
  tsd::get(tsd::kFastKeyCount);
  tsd::slot_array* own = tsd::_pKeys;
  const std::uint64_t registered = tsd::registered_count();
  alignas(128) static tsd::slot_array stranger;  // freeing it would be caught by the allocator

  tsd::on_thread_exit(&stranger);

  EXPECT_EQ(tsd::registered_count(), registered);
  EXPECT_TRUE(tsd::is_registered(own));
  EXPECT_EQ(tsd::_pKeys, own);
}

// A release that arrives while terminate waits for an earlier release leaves at once; terminate then frees
// the array itself, exactly once.
TEST_F(ZarnThreadTsdTest, ReleaseDuringTerminationReturnsAtOnce) {
  tsd::get(1);
  tsd::slot_array* own = tsd::_pKeys;
  std::thread terminator;
  {
    const _zarn_thread_tsd_detail::exit_release_scope earlier;
    ASSERT_NE(earlier.impl(), nullptr);
    terminator = std::thread([] { tsd::terminate(); });
    while (tsd::state() != 3) std::this_thread::yield();
    tsd::on_thread_exit(own);
    EXPECT_EQ(tsd::state(), 3);  // still waiting for `earlier`
  }
  terminator.join();
  EXPECT_EQ(tsd::state(), 0);
  tsd::_pKeys = nullptr;  // freed by the other thread's terminate
  tsd::_pSlowTable = nullptr;
  tsd::init();
}

}  // namespace
}  // namespace zarn
