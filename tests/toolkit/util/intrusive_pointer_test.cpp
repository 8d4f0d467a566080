#include "toolkit/util/intrusive_pointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

#include "tests/toolkit/util/base/container_test_types.h"
#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/atomic.h"

namespace {

using bex::test::tracked;
using bex::test::tracked_pointer;
using bex::test::tracked_pool;

// Objects that are really deleted by the default policy, counting destructions; one with 32-bit counts
// and 128-byte alignment, one with 64-bit counts.
struct deleted_object {
  static inline int destroyed = 0;
  bex::atomic<unsigned long> _refs;
  ~deleted_object() { ++destroyed; }
};

struct alignas(128) aligned_object {
  static inline int destroyed = 0;
  bex::atomic<unsigned int> _refs;
  char payload[200] = {};
  ~aligned_object() { ++destroyed; }
};

TEST(IntrusivePointer, FirstPointerTakesTheCountToOneAndTheLastReleasesOnce) {
  tracked_pool pool;
  tracked* object = pool.make(1);
  EXPECT_EQ(object->refs(), 0u);
  {
    tracked_pointer first(object);
    EXPECT_EQ(object->refs(), 1u);
    {
      tracked_pointer second(first);
      EXPECT_EQ(object->refs(), 2u);
    }
    EXPECT_EQ(object->refs(), 1u);
    EXPECT_EQ(object->releases.load(), 0u);
  }
  EXPECT_EQ(object->refs(), 0u);
  EXPECT_EQ(object->releases.load(), 1u);
}

TEST(IntrusivePointer, AssignmentTakesTheNewReferenceBeforeDroppingTheOld) {
  tracked_pool pool;
  tracked* a = pool.make(1);
  tracked* b = pool.make(2);
  tracked_pointer p(a);
  p = p;  // self-assignment keeps the object alive
  EXPECT_EQ(a->refs(), 1u);
  EXPECT_EQ(a->releases.load(), 0u);
  p = a;  // the raw pointer it already holds
  EXPECT_EQ(a->refs(), 1u);
  EXPECT_EQ(a->releases.load(), 0u);
  p = b;
  EXPECT_EQ(a->releases.load(), 1u);
  EXPECT_EQ(b->refs(), 1u);
  p = nullptr;
  EXPECT_EQ(b->releases.load(), 1u);
  EXPECT_EQ(p.get(), nullptr);

  // Holder to holder: the only holder of c takes d from another holder.
  tracked* c = pool.make(3);
  tracked* d = pool.make(4);
  tracked_pointer holderOfC(c);
  const tracked_pointer holderOfD(d);
  tracked_pointer sameObject(d);
  holderOfC = holderOfD;
  EXPECT_EQ(c->releases.load(), 1u);
  EXPECT_EQ(d->refs(), 3u);
  sameObject = holderOfD;  // another holder of the same object
  EXPECT_EQ(d->refs(), 3u);
  EXPECT_EQ(d->releases.load(), 0u);
}

TEST(IntrusivePointer, MovingStealsWithoutCountChanges) {
  tracked_pool pool;
  tracked* object = pool.make(1);
  tracked_pointer p(object);
  tracked_pointer q(std::move(p));
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(q.get(), object);
  EXPECT_EQ(object->refs(), 1u);
  tracked_pointer r;
  r = std::move(q);
  EXPECT_EQ(q.get(), nullptr);
  EXPECT_EQ(object->refs(), 1u);
  r = std::move(r);
  EXPECT_EQ(r.get(), object);
  EXPECT_EQ(object->refs(), 1u);
  r.reset();
  EXPECT_EQ(object->releases.load(), 1u);
}

TEST(IntrusivePointer, DefaultPolicyDestroysAndFreesIncludingOverAlignedTypes) {
  deleted_object::destroyed = 0;
  aligned_object::destroyed = 0;
  {
    bex::intrusive_pointer<deleted_object> p(new deleted_object);
    bex::intrusive_pointer<deleted_object> q = p;
    bex::intrusive_pointer<aligned_object> a(new aligned_object);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get()) % 128, 0u);
    EXPECT_EQ(a->_refs.load(), 1u);
  }
  EXPECT_EQ(deleted_object::destroyed, 1);
  EXPECT_EQ(aligned_object::destroyed, 1);
}

// A type laid out like the server's pooled records: the count is not the first member and is 32 bits, and
// the object lives in a block of the toolkit's aligned allocation, which its own policy frees through the
// raw address kept before it.
struct pooled_record {
  static inline int destroyed = 0;
  void* array = nullptr;
  unsigned int size = 0;
  unsigned int allocated = 0;
  bex::atomic<unsigned int> _refs;
  ~pooled_record() { ++destroyed; }

  static pooled_record* make() {
    return ::new (bex::memory::aligned::allocate<128>(sizeof(pooled_record))) pooled_record;
  }
};

struct pooled_record_release_policy {
  static void release(pooled_record* record) noexcept {
    record->~pooled_record();
    bex::memory::aligned::deallocate(record);
  }
};

TEST(IntrusivePointer, APolicyOfItsOwnDecidesWhereTheMemoryGoes) {
  using pointer =
      bex::intrusive_pointer<pooled_record, bex::intrusive_pointer_traits<pooled_record, pooled_record_release_policy>>;
  pooled_record::destroyed = 0;
  {
    pointer first(pooled_record::make());
    pointer second(first);
    EXPECT_EQ(first->_refs.load(), 2u);
    first.reset();
    EXPECT_EQ(pooled_record::destroyed, 0) << "dropping a reference that is not the last does nothing more";
  }
  EXPECT_EQ(pooled_record::destroyed, 1);
}

TEST(IntrusivePointer, ComparesByAddress) {
  tracked_pool pool;
  tracked* a = pool.make(1);
  tracked_pointer p(a);
  tracked_pointer q(a);
  tracked_pointer empty;
  EXPECT_TRUE(p == q);
  EXPECT_TRUE(p == a);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_FALSE(static_cast<bool>(empty));
  EXPECT_EQ(p->id, 1);
}

}  // namespace
