#pragma once

#include <atomic>
#include <type_traits>

namespace bex::lockfree {

// How the toolkit's stacks reach a node's link: through the node's first member, a `Node*` that every
// node type stacked here (queue slabs, memory-cache block headers) keeps for it. The word is accessed
// atomically (relaxed; the stack's own compare-and-swap orders it) because the node's owner may read
// the same word atomically elsewhere.
//
// A node type with its link elsewhere names a policy of its own with the same two static members.
template <typename Node>
struct first_word_link {
  static Node* next(Node* node) noexcept { return word(node).load(std::memory_order_relaxed); }
  static void setNext(Node* node, Node* link) noexcept { word(node).store(link, std::memory_order_relaxed); }

 private:
  static std::atomic_ref<Node*> word(Node* node) noexcept {
    static_assert(std::is_standard_layout_v<Node>, "the link is the first member of a standard-layout node");
    return std::atomic_ref<Node*>(*reinterpret_cast<Node**>(node));
  }
};

// A lock-free stack for exactly one pushing thread and exactly one popping thread (which may be the
// same), such as the spare-slab stacks between a queue's consumer and its producer.
//
// With a single popper no node can leave and come back between the popper's read of the top and its
// compare-and-swap, so the plain compare-and-swap stack has no ABA race. A pushed node belongs to the
// stack until it is popped; the stack never frees a node.
template <typename Node, typename Link = first_word_link<Node>>
class spsc_stack {
 public:
  spsc_stack() noexcept = default;
  spsc_stack(const spsc_stack&) = delete;
  spsc_stack& operator=(const spsc_stack&) = delete;

  // The pushing thread only.
  void push(Node* node) noexcept {
    Node* top = _top.load(std::memory_order_acquire);
    do {
      Link::setNext(node, top);
    } while (!_top.compare_exchange_weak(top, node));
  }

  // The popping thread only. The node pushed last, or null when the stack is empty.
  Node* pop() noexcept {
    Node* top = _top.load(std::memory_order_acquire);
    while (top != nullptr && !_top.compare_exchange_weak(top, Link::next(top))) {
    }
    return top;
  }

  bool empty() const noexcept { return _top.load(std::memory_order_acquire) == nullptr; }

 private:
  std::atomic<Node*> _top{nullptr};
};

}  // namespace bex::lockfree
