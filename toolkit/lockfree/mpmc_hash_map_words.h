#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// How `mpmc_hash_map` keeps keys and values in the words of its slots and chain nodes, and how every word
// that readers may see is accessed. Include the map's header instead.
//
// Readers validate against a bucket's flag word instead of locking, so every shared word is read and
// written as an atomic word: writers store with release order and readers load with acquire order (plain
// moves on x86-64). A release store of any word of a change orders it after the change's first store to
// the flag word, so a reader that sees one new word also sees the flag word moved and starts again.
namespace bex::lockfree::_mpmc_hash_map_detail {

inline std::uint64_t loadWord(const std::uint64_t& word) noexcept {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(word)).load(std::memory_order_acquire);
}

inline void storeWord(std::uint64_t& word, std::uint64_t value) noexcept {
  std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_release);
}

template <typename T>
T* loadLink(T* const& link) noexcept {
  return std::atomic_ref<T*>(const_cast<T*&>(link)).load(std::memory_order_acquire);
}

template <typename T>
void storeLink(T*& link, T* value) noexcept {
  std::atomic_ref<T*>(link).store(value, std::memory_order_release);
}

// Copies `Count` words from one slot to another: moves an entry bit for bit, references and all.
template <std::size_t Count>
void moveWords(std::uint64_t (&to)[Count], const std::uint64_t (&from)[Count]) noexcept {
  for (std::size_t i = 0; i < Count; ++i) {
    storeWord(to[i], loadWord(from[i]));
  }
}

// A key or value type as slot words. Types are held by their object representation and moved bit for bit,
// which every key and value kind of the map allows: integers, raw pointers, records of words, and the
// one-pointer handles `bex::intrusive_pointer` and `zarn::zarn_string` (and pairs of these), whose copy
// takes a reference and whose destruction drops one.
template <typename T>
struct slot_words {
  static_assert(sizeof(T) % sizeof(std::uint64_t) == 0 && alignof(T) <= alignof(std::uint64_t),
                "keys and values are held as whole 64-bit words");
  static_assert(std::is_nothrow_copy_constructible_v<T> && std::is_nothrow_destructible_v<T>,
                "keys and values are copied and released under bucket locks, without throwing");

  static constexpr std::size_t count = sizeof(T) / sizeof(std::uint64_t);
  // Whether a copy takes references that the map must drop when the entry goes.
  static constexpr bool holds_references = !std::is_trivially_copyable_v<T>;
};

// A bit-for-bit image of a `T` on its way into or out of slot words. An image owns the references of its
// `T` only when the code that made it says so; `destroy` drops them.
template <typename T>
class slot_image {
 public:
  static constexpr std::size_t kWords = slot_words<T>::count;

  // An image with no contents yet, to be assigned.
  slot_image() noexcept = default;

  // The image of what a slot holds now, read word by word.
  static slot_image load(const std::uint64_t (&words)[kWords]) noexcept {
    slot_image image;
    for (std::size_t i = 0; i < kWords; ++i) {
      const std::uint64_t word = loadWord(words[i]);
      std::memcpy(image._bytes + i * sizeof(word), &word, sizeof(word));
    }
    return image;
  }

  // The image of a new copy of `value`, owning the references the copy took.
  static slot_image copyOf(const T& value) noexcept {
    slot_image image;
    ::new (static_cast<void*>(image._bytes)) T(value);
    return image;
  }

  // Writes the image into a slot; the slot then owns what the image owned.
  void storeTo(std::uint64_t (&words)[kWords]) const noexcept {
    for (std::size_t i = 0; i < kWords; ++i) {
      std::uint64_t word;
      std::memcpy(&word, _bytes + i * sizeof(word), sizeof(word));
      storeWord(words[i], word);
    }
  }

  const T& object() const noexcept { return *std::launder(reinterpret_cast<const T*>(_bytes)); }
  T& object() noexcept { return *std::launder(reinterpret_cast<T*>(_bytes)); }

  // Drops the references the image owns.
  void destroy() noexcept {
    if constexpr (slot_words<T>::holds_references) {
      object().~T();
    }
  }

 private:
  alignas(T) unsigned char _bytes[sizeof(T)];
};

}  // namespace bex::lockfree::_mpmc_hash_map_detail
