#pragma once

#include <cstdint>

#include "toolkit/lockfree/spsc_stack.h"
#include "toolkit/util/atomic/atomic.h"

namespace bex::lockfree {

// Stacks of blocks handed back to a memory cache, over the caches' block header type `Node`.
template <typename Node, typename Link = first_word_link<Node>>
class mpsc_stack {
 public:
  // A chain of returned blocks that one thread builds privately (a put transaction) before a memory
  // cache takes it over as a whole. Only the owning thread pushes, so the links and both ends are plain
  // stores; the count is an atomic word, written by the owner alone (a store, no locked instruction),
  // because the cache may read it when it takes the chain over.
  // How and when the chain is taken over and emptied is the cache's business.
  class spsc_put_stack {
   public:
    spsc_put_stack() noexcept = default;
    spsc_put_stack(const spsc_put_stack&) = delete;
    spsc_put_stack& operator=(const spsc_put_stack&) = delete;

    // Pushes `node` on top and returns the bottom node as it was before (null when the chain was
    // empty, in which case `node` becomes the bottom too).
    Node* push_back(Node* node) noexcept {
      Link::setNext(node, _top);
      _top = node;
      Node* bottom = _bottom;
      if (bottom == nullptr) {
        _bottom = node;
      }
      _count.store(_count.getValue() + 1);
      return bottom;
    }

    // The node pushed last; null when empty.
    Node* top() const noexcept { return _top; }
    // The node pushed first since the chain was last empty; null when empty.
    Node* bottom() const noexcept { return _bottom; }
    std::uint64_t count() const noexcept { return _count.load(); }

   private:
    Node* _top = nullptr;
    Node* _bottom = nullptr;
    bex::atomic<std::uint64_t> _count;
  };
};

}  // namespace bex::lockfree
