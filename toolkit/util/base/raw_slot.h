#pragma once

#include <new>

namespace bex::base {

// Room for one T that is constructed and destroyed explicitly. The hash tables are zero-filled blocks in
// which only live entries hold objects; their slots are raw_slots.
template <typename T>
struct raw_slot {
  alignas(T) unsigned char bytes[sizeof(T)];

  T* get() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
  const T* get() const noexcept { return std::launder(reinterpret_cast<const T*>(bytes)); }
};

}  // namespace bex::base
