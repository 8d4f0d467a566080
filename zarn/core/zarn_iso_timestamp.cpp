#include "zarn/core/zarn_iso_timestamp.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/iso_timestamp_text.h"
#include "toolkit/util/time_value.h"
#include "toolkit/util/wrap/link_wrappers.h"
#include "zarn/core/zarn_datetime.h"
#include "zarn/core/zarn_init_once.h"
#include "zarn/core/zarn_iso_timestamp_manager.h"

namespace zarn {

namespace _zarn_iso_timestamp_detail {

namespace {

using namespace bex::_iso_timestamp_detail;
using bex::time_value::microseconds_per_second;
using bex::time_value::unix_epoch;
using bex::time_value::unix_epoch_seconds;
using manager = zarn_iso_timestamp::_zarn_iso_timestamp_manager;
using cache = zarn_iso_timestamp::timestamp_cache;

constinit zarn_init_once<manager> g_holder;
// The manager for the hot paths: one load instead of the holder's state and pointer.
constinit std::atomic<manager*> g_pManager{nullptr};
// Serialises terminate with threadTerminate.
constinit bex::adaptive_mutex g_initLock;
constinit std::atomic<zarn_iso_timestamp::clock_function> g_clock{&__wrap_clock_gettime};

// The calling thread's caches, valid only while `generation` is the manager's generation.
struct thread_caches {
  cache* utc = nullptr;
  cache* local = nullptr;
  std::uint64_t generation = 0;
};

thread_local constinit thread_caches t_caches;

manager& theManager() {
  if (manager* existing = g_pManager.load(std::memory_order_acquire)) return *existing;
  manager& created = g_holder.create();
  g_pManager.store(&created, std::memory_order_release);
  return created;
}

[[gnu::noinline]] cache* createThreadCache(cache* thread_caches::*slot, cache::conversion_function convert) {
  manager& owner = theManager();
  thread_caches& mine = t_caches;
  const std::uint64_t generation = manager::generation();
  if (mine.generation != generation) mine = thread_caches{nullptr, nullptr, generation};
  return mine.*slot = owner.createCache(convert);
}

inline cache* threadCache(cache* thread_caches::*slot, cache::conversion_function convert) {
  const thread_caches& mine = t_caches;
  cache* found = mine.*slot;
  if (found != nullptr && mine.generation == manager::generation()) [[likely]] {
    return found;
  }
  return createThreadCache(slot, convert);
}

inline cache* utcCache() { return threadCache(&thread_caches::utc, &::gmtime_r); }
inline cache* localCache() { return threadCache(&thread_caches::local, &::localtime_r); }

// Converts day-number-epoch second `second` with the cache's function; false when the result has no text.
bool convertSecond(const cache& owner, std::int64_t second, bex::calendar::civil_time& out) noexcept {
  const auto unixSecond = static_cast<time_t>(second - unix_epoch_seconds);
  tm fields;
  if (owner.convert(&unixSecond, &fields) == nullptr) return false;
  out = bex::_iso_timestamp_detail::fieldsOf(fields);
  return hasFourDigitYear(out);
}

template <void (*WritePrefix)(char*, const bex::calendar::civil_time&)>
bool refresh(const cache& owner, cache::prefix_entry& entry, std::int64_t second, std::size_t length) noexcept {
  bex::calendar::civil_time fields;
  if (!convertSecond(owner, second, fields)) return false;
  WritePrefix(entry.text, fields);
  entry.length = length;
  entry.second = second;
  return true;
}

// The basic form in the cache's time, with or without the zone designator.
template <bool WithDesignator>
std::size_t serializeBasic(cache* owner, char* buffer, std::size_t size, std::int64_t value) noexcept {
  if (size <= 22) return 0;
  if (value == -1) {
    buffer[0] = '0';
    return 1;
  }
  // Before the cache is consulted: an empty entry must never answer for a value without text.
  if (value < unix_epoch) return 0;
  const std::int64_t second = value / microseconds_per_second;
  cache::prefix_entry& entry = owner->basic;
  if (second != entry.second && !refresh<writeBasicPrefix>(*owner, entry, second, basic_prefix_length)) return 0;
  std::memcpy(buffer, entry.text, basic_prefix_length);
  writeMicroseconds(buffer + 16, static_cast<std::uint32_t>(value % microseconds_per_second));
  if (!WithDesignator) return 22;
  buffer[22] = 'Z';
  return 23;
}

}  // namespace

}  // namespace _zarn_iso_timestamp_detail

using namespace _zarn_iso_timestamp_detail;

std::size_t zarn_iso_timestamp::serialize(char* buffer, std::size_t size, std::int64_t value) noexcept {
  return serializeBasic<true>(utcCache(), buffer, size, value);
}

std::size_t zarn_iso_timestamp::serializeLocal(char* buffer, std::size_t size, std::int64_t value) noexcept {
  return serializeBasic<false>(localCache(), buffer, size, value);
}

std::size_t zarn_iso_timestamp::serializeSendingTime(char* buffer, std::size_t size, std::int64_t value) noexcept {
  cache* owner = utcCache();
  if (size <= 22 || value < unix_epoch) return 0;
  const std::int64_t second = value / microseconds_per_second;
  cache::prefix_entry& entry = owner->sendingTime;
  if (second != entry.second && !refresh<writeSendingTimePrefix>(*owner, entry, second, sending_time_prefix_length)) {
    return 0;
  }
  std::memcpy(buffer, entry.text, sending_time_prefix_length);
  writeMilliseconds(buffer + 18, static_cast<std::uint32_t>(value % microseconds_per_second));
  return 21;
}

zarn_string zarn_iso_timestamp::asString(std::int64_t value) {
  if (value == 0) return zarn_string();
  char text[64];
  return zarn_string(text, serialize(text, sizeof text, value));
}

zarn_string zarn_iso_timestamp::asString() { return asString(zarn_datetime::_getUTC()); }

std::int64_t zarn_iso_timestamp::now() noexcept {
  timespec time{};
  // CLOCK_REALTIME cannot fail for a valid address.
  g_clock.load(std::memory_order_relaxed)(CLOCK_REALTIME, &time);
  cache* owner = utcCache();
  if (time.tv_sec != owner->cachedUnixSecond) {
    owner->cachedUnixSecond = time.tv_sec;
    owner->cachedSecondValue = bex::time_value::fromUnix(time.tv_sec, 0);
  }
  return owner->cachedSecondValue + time.tv_nsec / 1000;
}

std::int64_t zarn_iso_timestamp::txNow() noexcept {
  const std::int64_t current = now();
  std::atomic<std::int64_t>& last = theManager().lastTxTime;
  // An atomic maximum: a plain store could let a slower thread put back an older time after a newer one
  // was handed out, and a later caller would then see time go backwards.
  std::int64_t issued = last.load(std::memory_order_relaxed);
  while (current > issued) {
    if (last.compare_exchange_weak(issued, current, std::memory_order_relaxed)) return current;
  }
  return issued;
}

void zarn_iso_timestamp::init() { g_pManager.store(&g_holder.create(), std::memory_order_release); }

void zarn_iso_timestamp::terminate() {
  const std::lock_guard lock(g_initLock);
  if (g_holder.get() == nullptr) return;
  g_pManager.store(nullptr, std::memory_order_release);
  g_holder.destroy();
}

void zarn_iso_timestamp::threadTerminate() {
  const std::lock_guard lock(g_initLock);
  thread_caches& mine = t_caches;
  manager* owner = g_holder.get();
  if (owner != nullptr && mine.generation == manager::generation()) {
    // The local-time cache goes too: left in the set, every ended thread that wrote local time would hold
    // its cache until terminate.
    if (mine.utc != nullptr) owner->destroyCache(mine.utc);
    if (mine.local != nullptr) owner->destroyCache(mine.local);
  }
  mine = thread_caches{};
}

void zarn_iso_timestamp::setClock(clock_function clock) noexcept {
  g_clock.store(clock != nullptr ? clock : &__wrap_clock_gettime, std::memory_order_relaxed);
}

}  // namespace zarn
