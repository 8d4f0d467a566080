#include "toolkit/util/atomic/atomic.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Atomic, CompareAndSwapFamily) {
  bex::atomic<unsigned long> word(5);
  EXPECT_FALSE(word.cas(4, 9));
  EXPECT_EQ(word.load(), 5u);
  EXPECT_TRUE(word.cas(5, 9));
  EXPECT_EQ(word.fetch_and_cas(1, 2), 9u);  // failed: the value found
  EXPECT_EQ(word.fetch_and_cas(9, 2), 9u);  // succeeded: the old value
  EXPECT_EQ(word.getValue(), 2u);
  EXPECT_EQ(word.exchange(7), 2u);
  word.spin_wait(7, 8);
  EXPECT_EQ(word.load(), 8u);
}

TEST(Atomic, FetchFirstAndFetchAfter) {
  bex::atomic<unsigned long> word(0b1100);
  EXPECT_EQ(word.fetch_and_add(3), 0b1100u);
  EXPECT_EQ(word.add_and_fetch(1), 0b10000u);
  EXPECT_EQ(word.fetch_and_sub(16), 0b10000u);
  EXPECT_EQ(word.sub_and_fetch(0), 0u);
  EXPECT_EQ(word.fetch_and_or(0b1010), 0u);
  EXPECT_EQ(word.or_and_fetch(0b0101), 0b1111u);
  EXPECT_EQ(word.fetch_and_and(0b0110), 0b1111u);
  EXPECT_EQ(word.and_and_fetch(0b0010), 0b0010u);
}

TEST(Atomic, BitsAndMasks) {
  bex::atomic<unsigned long> word(0);
  EXPECT_EQ(word.fetch_and_set_bit(63), 0u);
  EXPECT_EQ(word.set_bit_and_fetch(0), (1UL << 63) | 1);
  EXPECT_EQ(word.fetch_and_clear_bit(63), (1UL << 63) | 1);
  EXPECT_EQ(word.clear_bit_and_fetch(0), 0u);
  EXPECT_EQ(word.fetch_and_set_mask(0xF0), 0u);
  EXPECT_EQ(word.set_mask_and_fetch(0x0F), 0xFFu);
  EXPECT_EQ(word.fetch_and_clear_mask(0x3C), 0xFFu);
  EXPECT_EQ(word.clear_mask_and_fetch(0xC0), 0x03u);
}

TEST(Atomic, ArithmeticShortcutsAndOperators) {
  bex::atomic<unsigned char> byte(250);
  byte.add(5);
  EXPECT_EQ(byte.increment_and_fetch(), 0);  // wraps like the value type
  byte.decrement();
  EXPECT_EQ(byte.decrement_and_fetch(), 254);
  byte.sub(4);
  byte.bitwise_or(0x01);
  byte.bitwise_and(0xF1);
  EXPECT_EQ(byte.load(), 0xF1);
  byte.increment();
  EXPECT_EQ(byte.load(), 0xF2);

  bex::atomic<long> value(-1);
  EXPECT_EQ(value++, -1);
  EXPECT_EQ(++value, 1);
  EXPECT_EQ(value--, 1);
  EXPECT_EQ(--value, -1);
  EXPECT_EQ(value += 11, 10);
  EXPECT_EQ(value -= 4, 6);
  EXPECT_EQ(value |= 8, 14);
  EXPECT_EQ(value &= 7, 6);
  value.setValue(-5);
  EXPECT_EQ(value.getValue(), -5);
  value.store(3);
  EXPECT_EQ(value.load(), 3);
}

TEST(Atomic, SpinWhileReturnsAtOnceWhenTheConditionIsFalse) {
  bex::atomic<unsigned long> word(10);
  EXPECT_EQ(word.spin_while_equal(9), 10u);
  EXPECT_EQ(word.spin_while_not_equal(10), 10u);
  EXPECT_EQ(word.spin_while_less_than(10), 10u);
  EXPECT_EQ(word.spin_while_less_than_or_equal(9), 10u);
  EXPECT_EQ(word.spin_while_greater_than(10), 10u);
  EXPECT_EQ(word.spin_while_greater_than_or_equal(11), 10u);
}

TEST(Atomic, HoldsExactlyOneValue) {
  EXPECT_EQ(sizeof(bex::atomic<unsigned long>), sizeof(unsigned long));
  EXPECT_EQ(sizeof(bex::atomic<unsigned char>), 1u);
}

}  // namespace
