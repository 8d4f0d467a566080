#include "zarn/memory/zarn_memory_cache_manager.h"

#include "zarn/core/zarn_init_once.h"
#include "zarn/memory/_zarn_memory_cache_manager.h"

namespace zarn {

namespace _zarn_memory_cache_manager_detail {

_zarn_memory_cache_manager* g_pMemoryCacheManager = nullptr;
const zarn_string g_sowUpdateCacheName("sow update cache");

namespace {

constinit zarn_init_once<_zarn_memory_cache_manager> g_memoryCacheManager;

}  // namespace

}  // namespace _zarn_memory_cache_manager_detail

using _zarn_memory_cache_manager_detail::g_memoryCacheManager;

void zarn_memory_cache_manager::init() { g_memoryCacheManager.create(); }

void zarn_memory_cache_manager::terminate() { g_memoryCacheManager.destroy(); }

void zarn_memory_cache_manager::shutdown() {
  if (auto* manager = g_memoryCacheManager.get()) manager->shutdown();
}

void zarn_memory_cache_manager::reap() {
  if (auto* manager = g_memoryCacheManager.get()) manager->reap();
}

void zarn_memory_cache_manager::threadTerminate() {
  if (auto* manager = g_memoryCacheManager.get()) manager->threadTerminate();
}

void zarn_memory_cache_manager::threadTerminate(int threadId, bex::memory::owner_identity::identity owner) {
  if (auto* manager = g_memoryCacheManager.get()) manager->threadTerminate(threadId, owner);
}

void zarn_memory_cache_manager::getStats(const stats_callback& callback) {
  if (auto* manager = g_memoryCacheManager.get()) manager->getStats(callback);
}

void zarn_memory_cache_manager::getStats(bex::worklist<zarn_memory_cache_stats>& list) {
  if (auto* manager = g_memoryCacheManager.get()) manager->getStats(list);
}

void zarn_memory_cache_manager::dumpDiagnostics(const zarn_string& what) {
  if (auto* manager = g_memoryCacheManager.get()) manager->dumpDiagnostics(what);
}

void zarn_memory_cache_manager::logAll() {
  if (auto* manager = g_memoryCacheManager.get()) manager->dumpDiagnostics(zarn_string("all"));
}

}  // namespace zarn
