#include "zarn/engine/zarn_object_id_manager.h"

#include "zarn/core/zarn_init_once.h"

namespace zarn {

namespace _zarn_object_id_manager_detail {

// Alone on its cache lines: the counter is the one word every creating thread writes.
struct zarn_object_id_manager_impl {
  std::atomic<std::uint64_t> nextId{1};
};

namespace {
constinit zarn_init_once<zarn_object_id_manager_impl> g_holder;
}

}  // namespace _zarn_object_id_manager_detail

void zarn_object_id_manager::init() {
  g_pNextObjectId.store(&_zarn_object_id_manager_detail::g_holder.create().nextId, std::memory_order_release);
}

void zarn_object_id_manager::terminate() {
  g_pNextObjectId.store(nullptr, std::memory_order_release);
  _zarn_object_id_manager_detail::g_holder.destroy();
}

void zarn_object_id_manager::setInitialObjectId(unsigned long id) {
  g_pNextObjectId.load(std::memory_order_acquire)->store(id);
}

}  // namespace zarn
