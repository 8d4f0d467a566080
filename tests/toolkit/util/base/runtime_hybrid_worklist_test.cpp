#include "toolkit/util/base/runtime_hybrid_worklist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "toolkit/util/zarn_string.h"

namespace {

// An element that owns text, as the expression evaluator's execution records do.
struct entry {
  zarn::zarn_string text;
  unsigned long number = 0;
};

// An owner record that ends with the worklist and keeps its inline elements right behind it, in the same
// allocation, their number chosen when the record is made.
struct owner {
  unsigned long inlineCount = 0;
  bex::runtime_hybrid_worklist<entry> list;  // the last member: the inline elements follow it

  static owner* make(unsigned long inlineCount) {
    void* block = ::operator new(sizeof(owner) + inlineCount * sizeof(entry));
    owner* made = ::new (block) owner();
    entry* elements = made->list.inlineElements();
    for (unsigned long i = 0; i < inlineCount; ++i) {
      ::new (static_cast<void*>(elements + i)) entry();
    }
    made->list.useInline(inlineCount);
    made->inlineCount = inlineCount;
    return made;
  }

  static void destroy(owner* made) {
    entry* elements = made->list.inlineElements();
    const unsigned long count = made->inlineCount;
    made->~owner();
    for (unsigned long i = 0; i < count; ++i) {
      elements[i].~entry();
    }
    ::operator delete(made);
  }
};

TEST(RuntimeHybridWorklist, IsThreeWordsFollowedByItsInlineElements) {
  EXPECT_EQ(sizeof(bex::runtime_hybrid_worklist<entry>), 24u);
  owner* made = owner::make(2);
  EXPECT_EQ(made->list.allocated(), 2u);
  EXPECT_TRUE(made->list.isInline());
  EXPECT_EQ(reinterpret_cast<char*>(made->list.inlineElements()), reinterpret_cast<char*>(&made->list) + 24);
  owner::destroy(made);
}

TEST(RuntimeHybridWorklist, ReserveMovesToTheNextPowerOfTwoAndDropsWhatWasHeld) {
  const zarn::zarn_string text("a text that is not the shared empty one");
  struct row {
    unsigned long request;
    unsigned long allocated;
    bool inlineAfter;
  };
  for (const row& r : std::vector<row>{{0, 2, true}, {2, 2, true}, {3, 4, false}, {5, 8, false}}) {
    owner* made = owner::make(2);
    made->list.setSize(2);
    made->list[0].text = text;
    made->list[1].text = text;
    made->list[1].number = 9;
    made->list.reserve(r.request);
    EXPECT_EQ(made->list.allocated(), r.allocated) << r.request;
    EXPECT_EQ(made->list.isInline(), r.inlineAfter) << r.request;
    EXPECT_EQ(made->list.size(), 2u) << "the size is the owner's to set";
    if (r.inlineAfter) {
      EXPECT_EQ(text.pImpl()->refs(), 3u) << "nothing changes while the storage suffices";
    } else {
      EXPECT_EQ(text.pImpl()->refs(), 1u) << "the inline elements release their text";
      EXPECT_EQ(made->list.inlineElements()[1].number, 0u) << "and return to the default element";
      EXPECT_EQ(made->list[1].number, 0u);
      EXPECT_TRUE(made->list[1].text.empty());
    }
    owner::destroy(made);
    EXPECT_EQ(text.pImpl()->refs(), 1u);
  }
}

TEST(RuntimeHybridWorklist, AHeapArrayIsReplacedAndFreed) {
  const zarn::zarn_string text("held by a heap element");
  owner* made = owner::make(1);
  made->list.reserve(3);
  made->list.setSize(3);
  for (entry& e : made->list) {
    e.text = text;
  }
  EXPECT_EQ(text.pImpl()->refs(), 4u);
  made->list.reserve(17);
  EXPECT_EQ(made->list.allocated(), 32u);
  EXPECT_EQ(text.pImpl()->refs(), 1u) << "the old heap array's elements are destroyed";
  made->list[0].text = text;
  owner::destroy(made);
  EXPECT_EQ(text.pImpl()->refs(), 1u) << "the worklist frees its heap array";
}

TEST(RuntimeHybridWorklist, AWorklistWithoutStorage) {
  bex::runtime_hybrid_worklist<unsigned long> list;
  EXPECT_EQ(list.allocated(), 0u);
  EXPECT_EQ(list.begin(), nullptr);
  list.reserve(1);
  EXPECT_EQ(list.allocated(), 1u);
  list.setSize(1);
  list[0] = 7;
  EXPECT_EQ(*list.begin(), 7u);
}

}  // namespace
