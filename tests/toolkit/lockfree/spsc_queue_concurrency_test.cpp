#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/toolkit/lockfree/tracked_element.h"
#include "toolkit/lockfree/mpsc_stack.h"
#include "toolkit/lockfree/spsc_queue.h"
#include "toolkit/lockfree/spsc_stack.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kElements = 400000;
#else
constexpr std::uint64_t kElements = 2000000;
#endif

using bex::lockfree::spsc_queue;
using bex::lockfree::spsc_queue_constants;
using bex::lockfree::spsc_queue_traits;

// Small slabs, so that slabs are opened, emptied and recycled through the free-slab stack all the time.
using small_traits = spsc_queue_traits<tracked_element, spsc_queue_constants<8, 2, 65536, false>>;

// The consumer reads every element in position order while the producer is still pushing, releasing
// in batches of varying length through both erase forms; every element is seen once, in order, and
// released once.
TEST(SpscQueueConcurrency, OneProducerOneConsumerKeepOrder) {
  tracked_element::reset(kElements);
  {
    spsc_queue<small_traits> queue;
    std::thread producer([&queue] {
      for (std::uint64_t id = 0; id < kElements; ++id) {
        if (id % 3 == 0) {
          queue.publish(queue.reserve_push_back_with_args(id));
        } else {
          queue.push_back(tracked_element(id));
        }
      }
    });

    std::uint64_t expected = 0;
    std::uint64_t batches = 0;
    bool inOrder = true;
    while (expected < kElements && inOrder) {
      using iterator = spsc_queue<small_traits>::iterator;
      iterator it(&queue);
      iterator last;
      // Batches of 1 to 13 elements, so erases end anywhere in a slab.
      const std::uint64_t limit = 1 + batches++ % 13;
      for (std::uint64_t n = 0; n < limit && it != iterator(); ++n, ++it) {
        inOrder = it->id() == expected && it.position() == expected;
        if (!inOrder) {
          break;
        }
        ++expected;
        last = it;
      }
      if (last == iterator()) {
        std::this_thread::yield();
      } else if (batches % 2 == 0) {
        queue._eraseUpto(last.getSlab(), last.position());
      } else {
        queue.eraseUpto(last.position());
      }
    }
    producer.join();
    EXPECT_TRUE(inOrder) << "out of order at " << expected;
    EXPECT_EQ(queue.released(), kElements);
    EXPECT_LE(queue.freeSlabCount(), 2u);
  }
  EXPECT_TRUE(tracked_element::allReleased());
  EXPECT_FALSE(tracked_element::overReleased());
}

struct node {
  node* link = nullptr;
  std::uint64_t index = 0;
};

// Nodes go round between the two threads: the pusher pushes a node, the popper pops it and hands it
// back through a second stack in the other direction. Every node arrives once per round.
TEST(SpscStackConcurrency, NodesCirculateWithoutLossOrDuplication) {
  constexpr std::uint64_t kNodes = 64;
#if defined(__SANITIZE_THREAD__)
  constexpr std::uint64_t kPasses = 100000;
#else
  constexpr std::uint64_t kPasses = 1000000;
#endif
  std::vector<node> nodes(kNodes);
  bex::lockfree::spsc_stack<node> forward;
  bex::lockfree::spsc_stack<node> back;
  for (std::uint64_t i = 0; i < kNodes; ++i) {
    nodes[i].index = i;
    back.push(&nodes[i]);
  }

  std::vector<std::uint64_t> arrivals(kNodes);
  std::thread popper([&] {
    for (std::uint64_t received = 0; received < kPasses;) {
      node* n = forward.pop();
      if (n == nullptr) {
        std::this_thread::yield();
        continue;
      }
      ++arrivals[n->index];
      ++received;
      back.push(n);
    }
  });
  for (std::uint64_t sent = 0; sent < kPasses;) {
    node* n = back.pop();
    if (n == nullptr) {
      std::this_thread::yield();
      continue;
    }
    forward.push(n);
    ++sent;
  }
  popper.join();

  std::uint64_t total = 0;
  for (std::uint64_t count : arrivals) {
    total += count;
  }
  EXPECT_EQ(total, kPasses);
  std::uint64_t home = 0;
  while (back.pop() != nullptr) {
    ++home;
  }
  while (forward.pop() != nullptr) {
    ++home;
  }
  EXPECT_EQ(home, kNodes);
}

// The put stack's count is read by other threads while its owner pushes.
TEST(SpscPutStackConcurrency, CountIsReadWhileTheOwnerPushes) {
  constexpr std::uint64_t kNodes = 10000;
  std::vector<node> nodes(kNodes);
  bex::lockfree::mpsc_stack<node>::spsc_put_stack stack;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    std::uint64_t previous = 0;
    while (!done.load()) {
      const std::uint64_t count = stack.count();
      EXPECT_GE(count, previous);
      previous = count;
    }
  });
  for (node& n : nodes) {
    stack.push_back(&n);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(stack.count(), kNodes);
}

}  // namespace
