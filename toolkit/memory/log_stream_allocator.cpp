#include "toolkit/memory/log_stream_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/memory/log_stream_allocator_heap.h"
#include "toolkit/memory/log_stream_allocator_impl.h"
#include "toolkit/memory/log_stream_allocator_state.h"
#include "toolkit/memory/log_stream_allocator_traits.h"
#include "toolkit/memory/registry_generation.h"
#include "toolkit/util/system/init_once.h"

namespace bex {

namespace _log_stream_allocator_detail {

namespace {

using holder = system::init_once<log_stream_allocator_impl>;

// The holder is never destroyed: at process exit the logger's own teardown, and threads still logging,
// may release blocks after any destructor of this file would have run.
union never_destroyed_holder {
  constexpr never_destroyed_holder() : value() {}
  ~never_destroyed_holder() {}
  holder value;
};

constinit never_destroyed_holder g_holder;

// The calling thread's allocator (`threadAllocator`). A zero generation means the record was never set
// up on this thread; a generation other than the live object's means the allocator belonged to an
// object since terminated, and counts as none.
struct thread_allocator_record {
  thread_allocator* allocator = nullptr;
  std::uint64_t generation = 0;
  // True while the thread runs inside its slab allocator: what it asks for meanwhile comes from the heap.
  bool inside = false;
};

constinit thread_local thread_allocator_record threadAllocator;

log_stream_allocator_impl* current() noexcept { return g_holder.value.get(); }

// The record bound to `impl`: a record of another object is reset to "no allocator" first.
thread_allocator_record& boundRecord(const log_stream_allocator_impl& impl) noexcept {
  thread_allocator_record& record = threadAllocator;
  if (record.generation != impl.generation()) {
    record.allocator = nullptr;
    record.generation = impl.generation();
  }
  return record;
}

[[gnu::noinline]] thread_allocator& createOwnAllocator(log_stream_allocator_impl& impl) {
  thread_allocator_record& record = boundRecord(impl);
  record.allocator = impl.createThreadAllocator();
  return *record.allocator;
}

thread_allocator& ownAllocator(log_stream_allocator_impl& impl) {
  const thread_allocator_record& record = threadAllocator;
  if (record.allocator != nullptr && record.generation == impl.generation()) [[likely]] {
    return *record.allocator;
  }
  return createOwnAllocator(impl);
}

// Marks the calling thread as inside its slab allocator for the scope.
class inside_allocator {
 public:
  inside_allocator() noexcept { threadAllocator.inside = true; }
  ~inside_allocator() { threadAllocator.inside = false; }
  inside_allocator(const inside_allocator&) = delete;
  inside_allocator& operator=(const inside_allocator&) = delete;
};

// The last block carved from the allocator's current slab grows by `grownByteCount - header->_byteCount`
// when the slab has room for it; false, changing nothing, otherwise.
bool growInPlace(thread_allocator& allocator, thread_allocator::block_header* header, std::uint64_t grownByteCount) {
  memory::memory_slab* slab = allocator._pCurrentSlab.load(std::memory_order_relaxed);
  if (slab == nullptr) return false;
  const std::uint64_t recorded = header->_byteCount;
  const std::uint64_t get = slab->_get.getValue();
  const std::uint64_t growth = grownByteCount - recorded;
  const auto blockEnd = reinterpret_cast<std::uintptr_t>(header) + recorded;
  if (blockEnd != reinterpret_cast<std::uintptr_t>(slab->_pData) + get) return false;
  if (get + growth > slab->_allocatedByteCount) return false;
  header->_byteCount = grownByteCount;
  slab->_get.setValue(get + growth);
  allocator._allocateByteCount.store(allocator._allocateByteCount.getValue() + growth);
  slab->_reallocCount.setValue(slab->_reallocCount.getValue() + 1);
  return true;
}

}  // namespace

log_stream_allocator_impl* currentImpl() noexcept { return current(); }

thread_allocator* callingThreadAllocator() noexcept {
  const log_stream_allocator_impl* impl = current();
  if (impl == nullptr) return nullptr;
  const thread_allocator_record& record = threadAllocator;
  return record.generation == impl->generation() ? record.allocator : nullptr;
}

}  // namespace _log_stream_allocator_detail

using namespace _log_stream_allocator_detail;

void log_stream_allocator::init() {
  holder& instance = g_holder.value;
  if (instance.state() == holder::ready) return;
  instance.create(memory::nextRegistryGeneration());
}

void* log_stream_allocator::allocate(std::size_t bytes) {
  log_stream_allocator_impl* impl = current();
  if (impl == nullptr || threadAllocator.inside) [[unlikely]] {
    return heap_block::allocate(bytes);
  }
  thread_allocator& allocator = ownAllocator(*impl);
  const inside_allocator inside;
  thread_allocator::allocate_transaction transaction(&allocator, bytes);
  allocator._startAllocateTransaction(transaction);
  allocator._endAllocateTransaction(transaction);
  return transaction._pBlock;
}

void* log_stream_allocator::reallocate(void* block, std::size_t bytes) {
  log_stream_allocator_impl* impl = current();
  if (impl == nullptr || threadAllocator.inside) [[unlikely]] {
    return heap_block::reallocate(block, bytes);
  }
  thread_allocator& allocator = ownAllocator(*impl);
  const std::uint64_t grownByteCount = blockByteCountFor(bytes);
  thread_allocator::block_header* header = thread_allocator::_header(block);
  const std::uint64_t recorded = header->_byteCount;
  if (recorded >= grownByteCount) return block;
  if (growInPlace(allocator, header, grownByteCount)) return block;
  const inside_allocator inside;
  thread_allocator::allocate_transaction transaction(&allocator, bytes);
  allocator._startAllocateTransaction(transaction);
  // The whole payload: the caller's length is not known here.
  std::memcpy(transaction._pBlock, block, recorded - log_stream_allocator_traits::header_byte_count);
  deallocate(block);
  allocator._endAllocateTransaction(transaction);
  return transaction._pBlock;
}

void log_stream_allocator::deallocate(void* block) {
  if (block == nullptr) [[unlikely]]
    return;
  if (heap_block::isHeapBlock(block)) [[unlikely]] {
    heap_block::release(block);
    return;
  }
  thread_allocator::deallocate(block);
}

void log_stream_allocator::reap() {
  if (log_stream_allocator_impl* impl = current()) impl->reap();
}

void log_stream_allocator::threadTerminate() {
  log_stream_allocator_impl* impl = current();
  if (impl == nullptr) return;
  thread_allocator_record& record = boundRecord(*impl);
  if (record.allocator == nullptr) return;
  impl->threadTerminate(record.allocator);
  record.allocator = nullptr;
}

void log_stream_allocator::terminate() { g_holder.value.destroy(); }

}  // namespace bex
