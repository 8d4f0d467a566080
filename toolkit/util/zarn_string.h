#pragma once

// The server's owning string: one pointer wide, copy on write, always NUL-terminated.
//
// Copies share one heap block (header + characters) through an atomic reference count; a string copies
// the block before it changes it while shared. Empty strings without storage of their own share the static
// block `zarn_string_impl::NULL_STRING_STORAGE`, so an empty string costs no allocation.
//
// Strings that share a block may be copied, assigned, destroyed and changed on different threads at once;
// one `zarn_string` object is not safe for a change concurrent with any other use of that same object.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <string>
#include <utility>

namespace zarn {

// The header that stands immediately before the characters of a string block. A block is one `malloc`
// allocation of the header followed by `_capacity` bytes; the text is followed by a NUL at `_byteCount`.
// A block whose count is above 1 is never written.
struct zarn_string_impl {
  using atomic_ref_count = std::atomic<uint64_t>;

  atomic_ref_count _refs;
  uint64_t _byteCount;  // length of the text, without the NUL
  uint64_t _capacity;   // bytes for text and NUL; 0 only for NULL_STRING_STORAGE

  // The static empty block (header plus NUL bytes). It is never freed and never written, except that
  // taking it bumps its count, whose value carries no meaning.
  struct null_block;
  static null_block NULL_STRING_STORAGE;

  constexpr zarn_string_impl(uint64_t refs, uint64_t byteCount, uint64_t capacity) noexcept
      : _refs(refs), _byteCount(byteCount), _capacity(capacity) {}
  zarn_string_impl(const zarn_string_impl&) = delete;
  zarn_string_impl& operator=(const zarn_string_impl&) = delete;

  // A new block with count 1 for `byteCount` characters and room for `capacity` bytes; the characters are
  // not written. Ends the process when the system allocator has no memory.
  static zarn_string_impl* create(std::size_t byteCount, std::size_t capacity);
  static void destroy(zarn_string_impl* impl) noexcept;
  static zarn_string_impl* pNullInstance() noexcept;

  bool isNullInstance() const noexcept;
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }

  zarn_string_impl* ref() noexcept {
    _refs.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // True when this call released the last reference.
  bool unref() noexcept { return _refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  uint64_t refs() const noexcept { return _refs.load(std::memory_order_acquire); }

  // May be changed in place: not the static block and not shared.
  bool isUnique() const noexcept { return !isNullInstance() && refs() <= 1; }
};

struct zarn_string_impl::null_block {
  zarn_string_impl header;
  char text[8];
};

static_assert(sizeof(zarn_string_impl) == 24, "the characters follow a 24-byte header");

inline zarn_string_impl* zarn_string_impl::pNullInstance() noexcept { return &NULL_STRING_STORAGE.header; }
inline bool zarn_string_impl::isNullInstance() const noexcept { return this == &NULL_STRING_STORAGE.header; }
inline void zarn_string_impl::destroy(zarn_string_impl* impl) noexcept { std::free(impl); }

class zarn_string {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = char&;
  using const_reference = const char&;
  using iterator = char*;
  using const_iterator = const char*;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  static constexpr size_type npos = static_cast<size_type>(-1);

  // Construction. Every constructor that copies characters makes a block of exactly the size needed.
  zarn_string() noexcept : _data(zarn_string_impl::pNullInstance()->ref()->data()) {}
  zarn_string(const char* text);  // a null pointer gives the empty string
  zarn_string(const char* text, size_type length);
  template <typename Iter>
  requires(std::same_as<Iter, const char*> || std::same_as<Iter, char*>) zarn_string(Iter first, Iter last)
      : zarn_string(first, static_cast<size_type>(last - first)) {}
  zarn_string(const std::string& text);
  // The characters of `other` from min(pos, length) to the end (or n of them); never throws for pos.
  zarn_string(const zarn_string& other, size_type pos);
  zarn_string(const zarn_string& other, size_type pos, size_type n);
  zarn_string(size_type count, char c);

  zarn_string(const zarn_string& other) noexcept : _data(other.pImpl()->ref()->data()) {}
  // Takes the other's block without touching any count; the other is left empty.
  zarn_string(zarn_string&& other) noexcept : _data(other._data) {
    other._data = zarn_string_impl::pNullInstance()->data();
  }
  ~zarn_string() { _unref(pImpl()); }

  zarn_string& operator=(const zarn_string& other) noexcept {
    zarn_string_impl* mine = pImpl();
    zarn_string_impl* theirs = other.pImpl();
    if (mine != theirs) {
      theirs->ref();
      _unref(mine);
      _setImpl(theirs);
    }
    return *this;
  }
  zarn_string& operator=(zarn_string&& other) noexcept {
    std::swap(_data, other._data);
    return *this;
  }
  zarn_string& operator=(const char* text) { return assign(text); }
  zarn_string& operator=(char c) { return assign(&c, 1); }

  zarn_string& assign(const zarn_string& other) { return *this = other; }
  zarn_string& assign(const char* text);
  zarn_string& assign(const char* text, size_type length);
  zarn_string& assign(size_type count, char c);

  // Reading; never copies.
  const char* c_str() const noexcept { return _data; }
  const char* data() const noexcept { return _data; }
  size_type size() const noexcept { return pImpl()->_byteCount; }
  size_type length() const noexcept { return pImpl()->_byteCount; }
  bool empty() const noexcept { return pImpl()->_byteCount == 0; }
  size_type capacity() const noexcept { return pImpl()->_capacity; }

  const_iterator begin() const noexcept { return _data; }
  const_iterator end() const noexcept { return _data + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }
  const char& operator[](size_type pos) const noexcept { return _data[pos]; }
  const char& at(size_type pos) const;
  // The first and last character; the terminating NUL when the string is empty.
  const char& front() const noexcept { return _data[0]; }
  const char& back() const noexcept { return _data[size() - (size() != 0)]; }

  // Writable access. Each first makes the block private, so writing through the result never reaches
  // another string's characters; `&s[0]` is the writable text. Valid until the next change of this string.
  char& operator[](size_type pos) { return _writable()[pos]; }
  char& at(size_type pos);
  char& front() { return _writable()[0]; }
  char& back() { return _writable()[size() - (size() != 0)]; }

  // Room management. `reserve` moves to a block of capacity 2n + 1 when the block is the static one or
  // when n >= capacity - 1, and otherwise changes nothing; it does not look at the count. `impl`, when
  // given, must be this string's own header. Returns the header in use after the call.
  zarn_string_impl* reserve(size_type n, zarn_string_impl* impl = nullptr);
  // Drops spare room of a private block; a shared or static block is left as it is.
  void shrink_to_fit();
  // Sets the length of the private block after the caller wrote characters through `&s[0]`;
  // `n` must be below `capacity()` (std::out_of_range "Length out of range" otherwise).
  void setLength(size_type n);

  // Changes. Appending an empty text changes nothing at all, so a shared string stays shared.
  zarn_string& append(const zarn_string& other) { return append(other._data, other.size()); }
  zarn_string& append(const char* text);
  zarn_string& append(const char* text, size_type length);
  zarn_string& append(char c) {
    push_back(c);
    return *this;
  }
  zarn_string& append(size_type count, char c);
  zarn_string& operator+=(const zarn_string& other) { return append(other); }
  zarn_string& operator+=(const char* text) { return append(text); }
  zarn_string& operator+=(char c) { return append(c); }
  void push_back(char c) {
    const size_type length = size();
    zarn_string_impl* impl = _cow(pImpl(), length + 2);
    char* text = impl->data();
    text[length] = c;
    text[length + 1] = '\0';
    impl->_byteCount = length + 1;
  }
  void pop_back();  // nothing when empty

  // Keeps the capacity of a private block; a shared block is copied first. The static block stays.
  void clear();
  // Removes n characters at pos (all up to the end when n is npos or runs past it); pos >= length removes
  // nothing and reports nothing.
  zarn_string& erase(size_type pos = 0, size_type n = npos);
  // Removes [first, last), which must lie within this string's characters [begin(), end()]
  // (std::out_of_range "Invalid iterator range" otherwise). Returns the writable position of the first
  // character after the removed ones.
  iterator erase(const_iterator first, const_iterator last);
  // Puts the other text in place of min(n, length - pos) characters at pos (std::out_of_range
  // "Position out of range" when pos > length).
  zarn_string& replace(size_type pos, size_type n, const zarn_string& other) {
    return replace(pos, n, other._data, other.size());
  }
  zarn_string& replace(size_type pos, size_type n, const char* text, size_type count);
  // Grows by filling with c, or cuts at n.
  void resize(size_type n, char c = '\0');

  // A new exact string of min(n, length - pos) characters (std::out_of_range "Position out of range"
  // when pos > length).
  zarn_string substr(size_type pos = 0, size_type n = npos) const;

  // Searches over bytes; npos when nothing is found. A set is a NUL-terminated text and a character is in it
  // when `strchr` finds it there, so a NUL character of the string belongs to every set.
  size_type find(const zarn_string& other, size_type pos = 0) const;  // pos > length: "2 Position out of range"
  size_type find(const char* text, size_type pos = 0) const;          // pos > length: "2 Position out of range"
  size_type find(char c, size_type pos = 0) const;                    // pos > length: "3 Position out of range"
  size_type rfind(char c, size_type pos = npos) const noexcept;
  size_type rfind(const char* text, size_type pos = npos) const noexcept;
  size_type rfind(const zarn_string& other, size_type pos = npos) const noexcept;
  size_type find_first_of(const char* set, size_type pos = 0) const noexcept;
  size_type find_first_of(const zarn_string& set, size_type pos = 0) const noexcept {
    return find_first_of(set.c_str(), pos);
  }
  size_type find_first_of(char c, size_type pos = 0) const noexcept;
  size_type find_first_not_of(const char* set) const noexcept;
  size_type find_first_not_of(const zarn_string& set) const noexcept { return find_first_not_of(set.c_str()); }
  size_type find_first_not_of(char c) const noexcept;
  size_type find_last_of(const char* set) const noexcept;
  size_type find_last_of(char c) const noexcept;
  size_type find_last_not_of(const char* set) const noexcept;
  size_type find_last_not_of(char c) const noexcept;

  // Compares the min(n, length - pos) characters at pos with `other` as unsigned bytes (embedded NULs
  // included); a shorter equal prefix is less. std::out_of_range "Position out of range" when pos > length.
  int compare(size_type pos, size_type n, const zarn_string& other) const;
  int compare(const zarn_string& other) const noexcept;
  int compare(const char* text) const noexcept;

  // The block header, for the toolkit's own use.
  zarn_string_impl* pImpl() const noexcept { return reinterpret_cast<zarn_string_impl*>(_data) - 1; }

  // Concatenation makes one exact block.
  static zarn_string _concat(const char* a, size_type aLength, const char* b, size_type bLength);

 private:
  friend std::istream& getline(std::istream& stream, zarn_string& s, char delim);

  enum adopt_tag { adopt };
  // Takes over a new block whose count is already 1.
  zarn_string(zarn_string_impl* impl, adopt_tag) noexcept : _data(impl->data()) {}

  // Releases one reference; the last owner frees the block. Nothing for the static block.
  static void _unref(zarn_string_impl* impl) noexcept {
    if (impl->isNullInstance()) return;
    // The only owner needs no locked decrement: nobody else can take a reference to this block.
    if (impl->refs() == 1 || impl->unref()) zarn_string_impl::destroy(impl);
  }
  void _setImpl(zarn_string_impl* impl) noexcept { _data = impl->data(); }

  // Makes the block private with room for n bytes (n = 0: no extra room) and returns the header in use.
  // A unique block grows through `reserve`; a shared or static one is copied to capacity max(n, length) + 1.
  zarn_string_impl* _cow(zarn_string_impl* impl, size_type n) {
    if (impl->isUnique()) [[likely]] {
      if (n == 0 || n < impl->_capacity - 1) return impl;
      return reserve(n, impl);
    }
    return _unshare(impl, n);
  }
  zarn_string_impl* _unshare(zarn_string_impl* impl, size_type n);
  char* _writable() { return _cow(pImpl(), 0)->data(); }
  // Releases the current block and points at `impl`.
  void _take(zarn_string_impl* impl) noexcept {
    _unref(pImpl());
    _setImpl(impl);
  }

  std::istream& _getline(std::istream& stream, char delim);

  char* _data;  // the first character of the block's text; never null
};

bool operator==(const zarn_string& a, const zarn_string& b) noexcept;
bool operator==(const zarn_string& a, const char* b) noexcept;
inline bool operator==(const char* a, const zarn_string& b) noexcept { return b == a; }
inline bool operator!=(const zarn_string& a, const zarn_string& b) noexcept { return !(a == b); }
inline bool operator!=(const zarn_string& a, const char* b) noexcept { return !(a == b); }
inline bool operator!=(const char* a, const zarn_string& b) noexcept { return !(b == a); }
// Lexicographic over the bytes as signed 8-bit values, the shorter prefix first. Ordered containers rely on
// this order, which differs from `compare` for bytes of 0x80 and above.
bool operator<(const zarn_string& a, const zarn_string& b) noexcept;
inline bool operator>(const zarn_string& a, const zarn_string& b) noexcept { return b < a; }

inline zarn_string operator+(const zarn_string& a, const zarn_string& b) {
  return zarn_string::_concat(a.data(), a.size(), b.data(), b.size());
}
inline zarn_string operator+(const char* a, const zarn_string& b) {
  return zarn_string::_concat(a, a ? std::strlen(a) : 0, b.data(), b.size());
}
inline zarn_string operator+(const zarn_string& a, const char* b) {
  return zarn_string::_concat(a.data(), a.size(), b, b ? std::strlen(b) : 0);
}
inline zarn_string operator+(char a, const zarn_string& b) { return zarn_string::_concat(&a, 1, b.data(), b.size()); }
inline zarn_string operator+(const zarn_string& a, char b) { return zarn_string::_concat(a.data(), a.size(), &b, 1); }

// Writes the characters up to the first NUL.
std::ostream& operator<<(std::ostream& stream, const zarn_string& s);
// Reads one word: skips leading white space (`isspace`) and stops before the next; ignores the stream width.
std::istream& operator>>(std::istream& stream, zarn_string& s);
// Reads a line of any length up to `delim`, which is consumed and not stored.
std::istream& getline(std::istream& stream, zarn_string& s, char delim = '\n');

// `strtoull` in that base; idx receives the count of characters used. Out-of-range values saturate.
// std::invalid_argument "Invalid conversion to unsigned long long" when no character was used.
unsigned long long stoull(const zarn_string& s, std::size_t* idx = nullptr, int base = 10);

}  // namespace zarn

template <>
struct std::hash<zarn::zarn_string> {
  std::size_t operator()(const zarn::zarn_string& s) const noexcept {
    return std::_Hash_bytes(s.data(), s.size(), static_cast<std::size_t>(0xc70f6907UL));
  }
};
