#pragma once

#include <memory>

#include "toolkit/lockfree/mpsc_stack.h"
#include "toolkit/memory/memory_cache_header.h"

namespace bex::memory {

// One entry of a put transaction: the blocks that the transaction holder gave back to `cache`, chained
// privately until `end_put_tx` hands them over in one step. `Cache` is the memory cache type.
//
// A block belongs to exactly one chain. Moving an entry (the transaction's array grows) carries the
// chain over and leaves the source empty; copying names the same cache with an empty chain, which is
// how the array fills and resets its unused slots, so only entries with empty chains are ever copied.
template <typename Cache>
struct memory_cache_put_tx_data {
  using chain_type = lockfree::mpsc_stack<header_type>::spsc_put_stack;
  using link = lockfree::first_word_link<header_type>;

  Cache* cache = nullptr;
  chain_type blocks;

  memory_cache_put_tx_data() noexcept = default;
  explicit memory_cache_put_tx_data(Cache* owner) noexcept : cache(owner) {}
  memory_cache_put_tx_data(const memory_cache_put_tx_data& other) noexcept : cache(other.cache) {}
  memory_cache_put_tx_data(memory_cache_put_tx_data&& other) noexcept : cache(other.cache) { takeChain(other.blocks); }
  memory_cache_put_tx_data& operator=(const memory_cache_put_tx_data& other) noexcept {
    cache = other.cache;
    emptyChain();
    return *this;
  }
  memory_cache_put_tx_data& operator=(memory_cache_put_tx_data&& other) noexcept {
    if (this != &other) {
      cache = other.cache;
      emptyChain();
      takeChain(other.blocks);
    }
    return *this;
  }

  // Forgets the chain (first, last and count back to 0) without touching its blocks; the caller has
  // handed them over or freed them.
  void emptyChain() noexcept {
    std::destroy_at(&blocks);
    std::construct_at(&blocks);
  }

  // Calls release(block) for every block of the chain, newest first, and leaves the chain empty.
  template <typename Release>
  void drainChain(Release&& release) noexcept {
    for (header_type* block = blocks.top(); block != nullptr;) {
      header_type* below = link::next(block);
      release(block);
      block = below;
    }
    emptyChain();
  }

 private:
  // Rebuilds this (empty) chain from `source` with the same order and links; `source` is left empty.
  void takeChain(chain_type& source) noexcept {
    header_type* top = source.top();
    std::destroy_at(&source);
    std::construct_at(&source);
    rebuildFrom(top);
  }

  // Makes this empty chain hold the blocks linked downwards from `top`.
  void rebuildFrom(header_type* top) noexcept {
    // Reverse the links so the bottom comes first, then push bottom-up: each push restores the link
    // to the block below.
    header_type* reversed = nullptr;
    for (header_type* block = top; block != nullptr;) {
      header_type* next = link::next(block);
      link::setNext(block, reversed);
      reversed = block;
      block = next;
    }
    for (header_type* block = reversed; block != nullptr;) {
      header_type* above = link::next(block);
      blocks.push_back(block);
      block = above;
    }
  }
};

}  // namespace bex::memory
