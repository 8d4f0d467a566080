#include "toolkit/lockfree/spsc_stack.h"

#include <gtest/gtest.h>

#include "toolkit/lockfree/mpsc_stack.h"

namespace {

// A node whose first word is the link, as the toolkit's slabs and block headers are laid out.
struct node {
  node* link = nullptr;
  int value = 0;
};

TEST(SpscStack, PopsInReverseOrderOfPushesAndNullWhenEmpty) {
  bex::lockfree::spsc_stack<node> stack;
  node a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3};
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(stack.pop(), nullptr);

  stack.push(&a);
  stack.push(&b);
  EXPECT_EQ(b.link, &a);  // linked through the first word
  EXPECT_EQ(stack.pop(), &b);
  stack.push(&c);
  EXPECT_EQ(stack.pop(), &c);
  EXPECT_EQ(stack.pop(), &a);
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_TRUE(stack.empty());
}

TEST(SpscPutStack, PushReturnsTheBottomAsItWas) {
  bex::lockfree::mpsc_stack<node>::spsc_put_stack stack;
  node a, b, c;
  EXPECT_EQ(stack.push_back(&a), nullptr);
  EXPECT_EQ(stack.top(), &a);
  EXPECT_EQ(stack.bottom(), &a);
  EXPECT_EQ(stack.count(), 1u);

  EXPECT_EQ(stack.push_back(&b), &a);
  EXPECT_EQ(stack.push_back(&c), &a);
  EXPECT_EQ(stack.top(), &c);
  EXPECT_EQ(stack.bottom(), &a);
  EXPECT_EQ(stack.count(), 3u);
  EXPECT_EQ(c.link, &b);
  EXPECT_EQ(b.link, &a);
  EXPECT_EQ(a.link, nullptr);
}

}  // namespace
