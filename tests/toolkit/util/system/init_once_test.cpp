#include "toolkit/util/system/init_once.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "zarn/core/zarn_init_once.h"

namespace {

struct counted {
  static inline int constructed = 0;
  static inline int destroyed = 0;
  static inline bool failNext = false;

  explicit counted(int v) : value(v) {
    if (failNext) {
      failNext = false;
      throw std::runtime_error("constructor failed");
    }
    ++constructed;
  }
  ~counted() { ++destroyed; }

  int value;
};

class InitOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    counted::constructed = 0;
    counted::destroyed = 0;
    counted::failNext = false;
  }
};

TEST_F(InitOnce, CreatesOnceAndDestroysBackToNone) {
  bex::system::init_once<counted> holder;
  EXPECT_EQ(holder.state(), 0);
  EXPECT_EQ(holder.get(), nullptr);

  counted& first = holder.create(7);
  EXPECT_EQ(holder.state(), 2);
  EXPECT_EQ(first.value, 7);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&first) % 128, 0U);
  EXPECT_EQ(&holder.create(9), &first) << "a ready object is used, not rebuilt";
  EXPECT_EQ(holder.get(), &first);
  EXPECT_EQ(counted::constructed, 1);

  holder.destroy();
  EXPECT_EQ(holder.state(), 0);
  EXPECT_EQ(holder.get(), nullptr);
  EXPECT_EQ(counted::destroyed, 1);

  holder.destroy();
  EXPECT_EQ(counted::destroyed, 1) << "destroying an empty holder does nothing";

  EXPECT_EQ(holder.create(3).value, 3) << "after destruction a new object can be made";
  EXPECT_EQ(counted::constructed, 2);
}

TEST_F(InitOnce, HolderDestructorDestroysAReadyObject) {
  {
    bex::system::init_once<counted> holder;
    holder.create(1);
  }
  EXPECT_EQ(counted::destroyed, 1);
  { bex::system::init_once<counted> never; }
  EXPECT_EQ(counted::destroyed, 1);
}

TEST_F(InitOnce, ThrowingConstructorLeavesTheHolderEmpty) {
  bex::system::init_once<counted> holder;
  counted::failNext = true;
  EXPECT_THROW(holder.create(1), std::runtime_error);
  EXPECT_EQ(holder.state(), 0);
  EXPECT_EQ(holder.get(), nullptr);
  EXPECT_EQ(holder.create(2).value, 2) << "the next caller creates it instead of spinning for ever";
}

TEST_F(InitOnce, ServerNameIsTheSameTemplate) {
  static_assert(std::is_same_v<zarn::zarn_init_once<counted>, bex::system::init_once<counted>>);
  constinit static zarn::zarn_init_once<counted> holder;
  EXPECT_EQ(holder.create(5).value, 5);
  holder.destroy();
}

}  // namespace
