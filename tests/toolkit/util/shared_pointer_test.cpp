#include "toolkit/util/shared_pointer.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct module_like {
  static inline int destroyed = 0;
  ~module_like() { ++destroyed; }
};

class SharedPointer : public ::testing::Test {
 protected:
  void SetUp() override { module_like::destroyed = 0; }
};

TEST_F(SharedPointer, CopiesShareOneCountAndTheLastDeletesTheObject) {
  {
    bex::shared_pointer<module_like> a(new module_like);
    EXPECT_EQ(a.use_count(), 1u);
    bex::shared_pointer<module_like> b = a;
    bex::shared_pointer<module_like> c;
    c = b;
    EXPECT_EQ(a.use_count(), 3u);
    EXPECT_EQ(a.get(), c.get());
    b.destroy();
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(module_like::destroyed, 0);
  }
  EXPECT_EQ(module_like::destroyed, 1);
}

// An explicit destroy gives up the share once: the destructor that follows must not decrement again.
TEST_F(SharedPointer, DestroyThenDestructorDropsOneShareOnly) {
  bex::shared_pointer<module_like> keeper(new module_like);
  {
    bex::shared_pointer<module_like> copy = keeper;
    copy.destroy();
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(copy.use_count(), 0u);
    EXPECT_EQ(keeper.use_count(), 1u);
  }
  EXPECT_EQ(keeper.use_count(), 1u);
  EXPECT_EQ(module_like::destroyed, 0);
  keeper.destroy();
  keeper.destroy();
  EXPECT_EQ(module_like::destroyed, 1);
}

TEST_F(SharedPointer, EmptyPointersDoNothing) {
  bex::shared_pointer<module_like> empty;
  empty.destroy();
  bex::shared_pointer<module_like> fromNull(nullptr);
  EXPECT_EQ(fromNull.use_count(), 0u);
  bex::shared_pointer<module_like> copy = fromNull;
  EXPECT_EQ(copy.use_count(), 0u);
  EXPECT_EQ(module_like::destroyed, 0);
}

TEST_F(SharedPointer, MoveAndSelfAssignmentKeepTheCount) {
  bex::shared_pointer<module_like> a(new module_like);
  bex::shared_pointer<module_like> b(std::move(a));
  EXPECT_EQ(a.use_count(), 0u);
  EXPECT_EQ(b.use_count(), 1u);
  b = b;
  EXPECT_EQ(b.use_count(), 1u);
  bex::shared_pointer<module_like> c;
  c = std::move(b);
  EXPECT_EQ(c.use_count(), 1u);
  EXPECT_EQ(module_like::destroyed, 0);
}

}  // namespace
