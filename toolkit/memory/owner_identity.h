#pragma once

#include <cstdint>

// Which thread owns a per-thread memory structure (a memory cache, a slab allocator). The structure
// records the identity of the thread that creates it, and work done on that thread may take an owner-only
// path: plain stores into counters and lists no other thread writes. Identities are numbers handed out
// once per process and never reused, so a later thread can never pass for an ended owner (kernel thread
// ids and thread-local addresses are both reused).
namespace bex::memory::owner_identity {

using identity = std::uint64_t;

// What a structure records when no thread may use its owner path; no thread has it.
inline constexpr identity kNobody = ~identity{0};

namespace _detail {
// 0 until the thread first asks for its identity.
inline constinit thread_local identity t_identity = 0;

identity assign() noexcept;
}  // namespace _detail

// The calling thread's identity, assigned on first use. For recording the owner; not for the hot path.
inline identity current() noexcept {
  const identity assigned = _detail::t_identity;
  return assigned != 0 ? assigned : _detail::assign();
}

// Whether the calling thread is the one identified by `owner`: one thread-local read and a compare. A
// thread that never asked for its identity is nobody's owner.
inline bool isCallingThread(identity owner) noexcept { return _detail::t_identity == owner; }

}  // namespace bex::memory::owner_identity
