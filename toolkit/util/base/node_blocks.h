#pragma once

#include <cstddef>
#include <cstdint>

// The overflow-node pool of `hash_table` and `hybrid_table`: after a table's buckets come blocks of a few
// chain nodes, each block with the head of its own free list (`_pHead`, linked through the nodes'
// `_pNext`). Blocks start at multiples of their own size, which need not be a power of two, so the block
// that holds a node is found from the node's address alone. Include the containers' headers instead.
namespace bex::base::node_blocks {

// Written into the links of free nodes while a table is torn down, so nodes in use can be told apart.
inline constexpr std::uintptr_t kFreeNodeMarker = 15;

// The first block: the first multiple of the block size at or after `bucketEnd`, the end of the buckets.
template <typename Block>
Block* firstBlockAfter(const void* bucketEnd) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(bucketEnd);
  return reinterpret_cast<Block*>((address + sizeof(Block) - 1) / sizeof(Block) * sizeof(Block));
}

// Links every node of a block into its free list, which runs from the last node down to the first.
template <typename Node, std::size_t Count>
void linkFreeList(Node*& head, Node (&nodes)[Count]) noexcept {
  nodes[0]._pNext = nullptr;
  for (std::size_t i = 1; i < Count; ++i) {
    nodes[i]._pNext = &nodes[i - 1];
  }
  head = &nodes[Count - 1];
}

// A free node from the first block that has one, looking from block hash & (count - 1) and wrapping
// around; null when every block is used up. `count` is a power of two.
template <typename Block>
auto* takeNode(Block* blocks, std::uint64_t count, std::uint64_t hash) noexcept {
  const std::uint64_t mask = count - 1;
  for (std::uint64_t i = 0; i < count; ++i) {
    Block& block = blocks[(hash + i) & mask];
    if (auto* node = block._pHead) {
      block._pHead = node->_pNext;
      return node;
    }
  }
  return decltype(blocks->_pHead){nullptr};
}

// Pushes a node back onto the free list of the block that holds it.
template <typename Block, typename Node>
void giveBack(Node* node) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(node);
  auto* block = reinterpret_cast<Block*>(address / sizeof(Block) * sizeof(Block));
  node->_pNext = block->_pHead;
  block->_pHead = node;
}

// Calls visit(node) for every node of a block that is in use. The free nodes are found by walking the
// free list and marking them, rather than by walking every chain; the list is left broken, so the caller
// relinks or frees the block afterwards.
template <typename Node, std::size_t Count, typename Visit>
void forEachNodeInUse(Node* head, Node (&nodes)[Count], Visit&& visit) {
  Node* const marker = reinterpret_cast<Node*>(kFreeNodeMarker);
  for (Node* node = head; node != nullptr;) {
    Node* next = node->_pNext;
    node->_pNext = marker;
    node = next;
  }
  for (Node& node : nodes) {
    if (node._pNext != marker) {
      visit(node);
    }
  }
}

}  // namespace bex::base::node_blocks
