#include "toolkit/util/zarn_string.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace zarn {

constinit zarn_string_impl::null_block zarn_string_impl::NULL_STRING_STORAGE{{0, 0, 0}, {}};

namespace {

constexpr std::size_t maxCapacity =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - sizeof(zarn_string_impl);
// Room requests above this could not be doubled (2n + 1) within `maxCapacity`.
constexpr std::size_t maxRoom = (maxCapacity - 1) / 2;

[[noreturn]] void outOfMemory() {
  static constexpr char message[] = "allocate failed: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof(message) - 1);
  std::abort();
}

void checkRoom(std::size_t n) {
  if (n > maxRoom) throw std::length_error("String length exceeds the maximum");
}

// The length after adding `added` characters to `length`, refused before anything changes.
std::size_t grownLength(std::size_t length, std::size_t added) {
  if (added > maxRoom - length) throw std::length_error("String length exceeds the maximum");
  return length + added;
}

// memcpy that accepts a null source of length 0, as callers may pass one.
void copyBytes(char* out, const char* text, std::size_t length) noexcept {
  if (length != 0) std::memcpy(out, text, length);
}

zarn_string_impl* copyBlock(const char* text, std::size_t length, std::size_t capacity) {
  zarn_string_impl* impl = zarn_string_impl::create(length, capacity);
  char* out = impl->data();
  copyBytes(out, text, length);
  out[length] = '\0';
  return impl;
}

// Whether `p` points into the characters (or the NUL) of `text`, so a change of the block would move it.
bool pointsInto(const char* p, const char* text, std::size_t length) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  const auto first = reinterpret_cast<std::uintptr_t>(text);
  return address >= first && address <= first + length;
}

// Membership as `strchr(set, c) != nullptr` decides it: the set's bytes and the NUL.
class byte_set {
 public:
  explicit byte_set(const char* set) noexcept {
    _members[0] = true;
    for (; *set != '\0'; ++set) _members[static_cast<unsigned char>(*set)] = true;
  }
  bool contains(char c) const noexcept { return _members[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> _members{};
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Blocks

zarn_string_impl* zarn_string_impl::create(std::size_t byteCount, std::size_t capacity) {
  if (capacity > maxCapacity) outOfMemory();
  void* memory = std::malloc(sizeof(zarn_string_impl) + capacity);
  if (memory == nullptr) outOfMemory();
  return new (memory) zarn_string_impl(1, byteCount, capacity);
}

// ---------------------------------------------------------------------------------------------------------
// Construction and assignment

zarn_string::zarn_string(const char* text) : zarn_string(text, text != nullptr ? std::strlen(text) : 0) {}

zarn_string::zarn_string(const char* text, size_type length) {
  checkRoom(length);
  _setImpl(copyBlock(text, length, length + 1));
}

zarn_string::zarn_string(const std::string& text) : zarn_string(text.data(), text.size()) {}

zarn_string::zarn_string(const zarn_string& other, size_type pos) : zarn_string(other, pos, npos) {}

zarn_string::zarn_string(const zarn_string& other, size_type pos, size_type n) {
  const size_type length = other.size();
  const size_type start = std::min(pos, length);
  const size_type count = std::min(n, length - start);
  _setImpl(copyBlock(other._data + start, count, count + 1));
}

zarn_string::zarn_string(size_type count, char c) {
  checkRoom(count);
  zarn_string_impl* impl = zarn_string_impl::create(count, count + 1);
  std::memset(impl->data(), c, count);
  impl->data()[count] = '\0';
  _setImpl(impl);
}

zarn_string& zarn_string::assign(const char* text) { return assign(text, text != nullptr ? std::strlen(text) : 0); }

zarn_string& zarn_string::assign(const char* text, size_type length) {
  zarn_string_impl* impl = pImpl();
  if (impl->isUnique() && length < impl->_capacity && !pointsInto(text, _data, impl->_byteCount)) {
    copyBytes(_data, text, length);
    _data[length] = '\0';
    impl->_byteCount = length;
    return *this;
  }
  // A new exact block, built before the old one is let go: a source inside this string stays valid.
  zarn_string replacement(text, length);
  std::swap(_data, replacement._data);
  return *this;
}

zarn_string& zarn_string::assign(size_type count, char c) {
  zarn_string replacement(count, c);
  std::swap(_data, replacement._data);
  return *this;
}

// ---------------------------------------------------------------------------------------------------------
// Access and room

const char& zarn_string::at(size_type pos) const {
  if (pos >= size()) throw std::out_of_range("Position out of range");
  return _data[pos];
}

char& zarn_string::at(size_type pos) {
  if (pos >= size()) throw std::out_of_range("Position out of range");
  return _writable()[pos];
}

zarn_string_impl* zarn_string::reserve(size_type n, zarn_string_impl* impl) {
  if (impl == nullptr) impl = pImpl();
  if (!impl->isNullInstance() && n < impl->_capacity - 1) return impl;
  checkRoom(n);
  zarn_string_impl* fresh = copyBlock(impl->data(), impl->_byteCount, 2 * n + 1);
  _take(fresh);
  return fresh;
}

zarn_string_impl* zarn_string::_unshare(zarn_string_impl* impl, size_type n) {
  checkRoom(n);
  const size_type length = impl->_byteCount;
  zarn_string_impl* fresh = copyBlock(impl->data(), length, std::max(n, length) + 1);
  _take(fresh);
  return fresh;
}

void zarn_string::shrink_to_fit() {
  zarn_string_impl* impl = pImpl();
  if (!impl->isUnique() || impl->_capacity == impl->_byteCount + 1) return;
  _take(copyBlock(impl->data(), impl->_byteCount, impl->_byteCount + 1));
}

void zarn_string::setLength(size_type n) {
  zarn_string_impl* impl = _cow(pImpl(), 0);
  if (n >= impl->_capacity) throw std::out_of_range("Length out of range");
  impl->_byteCount = n;
  impl->data()[n] = '\0';
}

// ---------------------------------------------------------------------------------------------------------
// Changes

zarn_string& zarn_string::append(const char* text) { return append(text, text != nullptr ? std::strlen(text) : 0); }

zarn_string& zarn_string::append(const char* text, size_type count) {
  if (count == 0) return *this;
  const size_type length = size();
  const size_type newLength = grownLength(length, count);
  // A source inside this string moves with the block.
  const bool inside = pointsInto(text, _data, length);
  const size_type offset = inside ? static_cast<size_type>(text - _data) : 0;
  zarn_string_impl* impl = _cow(pImpl(), newLength + 1);
  char* out = impl->data();
  std::memmove(out + length, inside ? out + offset : text, count);
  out[newLength] = '\0';
  impl->_byteCount = newLength;
  return *this;
}

zarn_string& zarn_string::append(size_type count, char c) {
  if (count == 0) return *this;
  const size_type length = size();
  const size_type newLength = grownLength(length, count);
  zarn_string_impl* impl = _cow(pImpl(), newLength + 1);
  char* out = impl->data();
  std::memset(out + length, c, count);
  out[newLength] = '\0';
  impl->_byteCount = newLength;
  return *this;
}

void zarn_string::pop_back() {
  if (empty()) return;
  zarn_string_impl* impl = _cow(pImpl(), 0);
  impl->_byteCount -= 1;
  impl->data()[impl->_byteCount] = '\0';
}

void zarn_string::clear() {
  if (pImpl()->isNullInstance()) return;
  zarn_string_impl* impl = _cow(pImpl(), 0);
  impl->_byteCount = 0;
  impl->data()[0] = '\0';
}

zarn_string& zarn_string::erase(size_type pos, size_type n) {
  const size_type length = size();
  if (pos >= length) return *this;
  const size_type removed = std::min(n, length - pos);
  zarn_string_impl* impl = _cow(pImpl(), 0);
  char* text = impl->data();
  std::memmove(text + pos, text + pos + removed, length - pos - removed + 1);
  impl->_byteCount = length - removed;
  return *this;
}

zarn_string::iterator zarn_string::erase(const_iterator first, const_iterator last) {
  const char* text = _data;
  const size_type length = size();
  if (!pointsInto(first, text, length) || !pointsInto(last, text, length) || first > last) {
    throw std::out_of_range("Invalid iterator range");
  }
  const auto pos = static_cast<size_type>(first - text);
  erase(pos, static_cast<size_type>(last - first));
  return _writable() + pos;
}

zarn_string& zarn_string::replace(size_type pos, size_type n, const char* text, size_type count) {
  const size_type length = size();
  if (pos > length) throw std::out_of_range("Position out of range");
  if (pointsInto(text, _data, length)) {
    // The tail move below would overwrite a source inside this string.
    const zarn_string source(text, count);
    return replace(pos, n, source._data, count);
  }
  const size_type removed = std::min(n, length - pos);
  const size_type newLength = grownLength(length - removed, count);
  zarn_string_impl* impl = _cow(pImpl(), newLength + 1);
  char* out = impl->data();
  std::memmove(out + pos + count, out + pos + removed, length - pos - removed);
  copyBytes(out + pos, text, count);
  out[newLength] = '\0';
  impl->_byteCount = newLength;
  return *this;
}

void zarn_string::resize(size_type n, char c) {
  const size_type length = size();
  if (n == length) return;
  if (n > length) {
    checkRoom(n);
    append(n - length, c);
    return;
  }
  zarn_string_impl* impl = _cow(pImpl(), 0);
  impl->_byteCount = n;
  impl->data()[n] = '\0';
}

zarn_string zarn_string::substr(size_type pos, size_type n) const {
  const size_type length = size();
  if (pos > length) throw std::out_of_range("Position out of range");
  return zarn_string(_data + pos, std::min(n, length - pos));
}

zarn_string zarn_string::_concat(const char* a, size_type aLength, const char* b, size_type bLength) {
  const size_type length = grownLength(aLength, bLength);
  zarn_string_impl* impl = zarn_string_impl::create(length, length + 1);
  char* out = impl->data();
  copyBytes(out, a, aLength);
  copyBytes(out + aLength, b, bLength);
  out[length] = '\0';
  return zarn_string(impl, adopt);
}

// ---------------------------------------------------------------------------------------------------------
// Searches

namespace {

std::size_t findBytes(const char* text, std::size_t length, std::size_t pos, const char* needle, std::size_t k) {
  if (pos > length) throw std::out_of_range("2 Position out of range");
  if (pos == length) return zarn_string::npos;
  if (k == 0) return pos;
  if (k > length - pos) return zarn_string::npos;
  const void* hit = ::memmem(text + pos, length - pos, needle, k);
  return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - text) : zarn_string::npos;
}

std::size_t rfindBytes(const char* text, std::size_t length, std::size_t pos, const char* needle, std::size_t k) {
  if (k == 0) return std::min(pos, length);
  if (length < k) return zarn_string::npos;
  for (std::size_t i = std::min(pos, length - k) + 1; i-- > 0;) {
    if (text[i] == needle[0] && std::memcmp(text + i, needle, k) == 0) return i;
  }
  return zarn_string::npos;
}

}  // namespace

zarn_string::size_type zarn_string::find(const zarn_string& other, size_type pos) const {
  return findBytes(_data, size(), pos, other._data, other.size());
}

zarn_string::size_type zarn_string::find(const char* text, size_type pos) const {
  return findBytes(_data, size(), pos, text, text != nullptr ? std::strlen(text) : 0);
}

zarn_string::size_type zarn_string::find(char c, size_type pos) const {
  const size_type length = size();
  if (pos > length) throw std::out_of_range("3 Position out of range");
  const void* hit = std::memchr(_data + pos, c, length - pos);
  return hit != nullptr ? static_cast<size_type>(static_cast<const char*>(hit) - _data) : npos;
}

zarn_string::size_type zarn_string::rfind(char c, size_type pos) const noexcept {
  const size_type length = size();
  if (length == 0) return npos;
  const void* hit = ::memrchr(_data, c, std::min(pos, length - 1) + 1);
  return hit != nullptr ? static_cast<size_type>(static_cast<const char*>(hit) - _data) : npos;
}

zarn_string::size_type zarn_string::rfind(const char* text, size_type pos) const noexcept {
  return rfindBytes(_data, size(), pos, text, text != nullptr ? std::strlen(text) : 0);
}

zarn_string::size_type zarn_string::rfind(const zarn_string& other, size_type pos) const noexcept {
  return rfindBytes(_data, size(), pos, other._data, other.size());
}

zarn_string::size_type zarn_string::find_first_of(const char* set, size_type pos) const noexcept {
  if (set == nullptr) return npos;
  const byte_set members(set);
  const size_type length = size();
  for (size_type i = pos; i < length; ++i) {
    if (members.contains(_data[i])) return i;
  }
  return npos;
}

zarn_string::size_type zarn_string::find_first_of(char c, size_type pos) const noexcept {
  const size_type length = size();
  if (pos >= length) return npos;
  const void* hit = std::memchr(_data + pos, c, length - pos);
  return hit != nullptr ? static_cast<size_type>(static_cast<const char*>(hit) - _data) : npos;
}

zarn_string::size_type zarn_string::find_first_not_of(const char* set) const noexcept {
  if (set == nullptr) return npos;
  const byte_set members(set);
  const size_type length = size();
  for (size_type i = 0; i < length; ++i) {
    if (!members.contains(_data[i])) return i;
  }
  return npos;
}

zarn_string::size_type zarn_string::find_first_not_of(char c) const noexcept {
  const size_type length = size();
  for (size_type i = 0; i < length; ++i) {
    if (_data[i] != c) return i;
  }
  return npos;
}

zarn_string::size_type zarn_string::find_last_of(const char* set) const noexcept {
  if (set == nullptr || *set == '\0' || empty()) return npos;
  const byte_set members(set);
  for (size_type i = size(); i-- > 0;) {
    if (members.contains(_data[i])) return i;
  }
  return npos;
}

zarn_string::size_type zarn_string::find_last_of(char c) const noexcept { return rfind(c); }

zarn_string::size_type zarn_string::find_last_not_of(const char* set) const noexcept {
  if (set == nullptr || *set == '\0' || empty()) return npos;
  const byte_set members(set);
  for (size_type i = size(); i-- > 0;) {
    if (!members.contains(_data[i])) return i;
  }
  return npos;
}

zarn_string::size_type zarn_string::find_last_not_of(char c) const noexcept {
  for (size_type i = size(); i-- > 0;) {
    if (_data[i] != c) return i;
  }
  return npos;
}

// ---------------------------------------------------------------------------------------------------------
// Comparison

namespace {

int compareBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength) noexcept {
  const int result = std::memcmp(a, b, std::min(aLength, bLength));
  if (result != 0) return result;
  if (aLength < bLength) return -1;
  return aLength > bLength ? 1 : 0;
}

}  // namespace

int zarn_string::compare(size_type pos, size_type n, const zarn_string& other) const {
  const size_type length = size();
  if (pos > length) throw std::out_of_range("Position out of range");
  return compareBytes(_data + pos, std::min(n, length - pos), other._data, other.size());
}

int zarn_string::compare(const zarn_string& other) const noexcept {
  return compareBytes(_data, size(), other._data, other.size());
}

int zarn_string::compare(const char* text) const noexcept {
  return compareBytes(_data, size(), text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

bool operator==(const zarn_string& a, const zarn_string& b) noexcept {
  if (a.pImpl() == b.pImpl()) return true;
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator==(const zarn_string& a, const char* b) noexcept {
  if (b == nullptr) return a.empty();
  const std::size_t length = std::strlen(b);
  return a.size() == length && std::memcmp(a.data(), b, length) == 0;
}

bool operator<(const zarn_string& a, const zarn_string& b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const char* left = a.data();
  const char* right = b.data();
  std::size_t i = 0;
  // Skip equal words, then order the first different byte as a signed value.
  for (; i + sizeof(uint64_t) <= common; i += sizeof(uint64_t)) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, left + i, sizeof x);
    std::memcpy(&y, right + i, sizeof y);
    if (x != y) break;
  }
  for (; i < common; ++i) {
    const auto x = static_cast<signed char>(left[i]);
    const auto y = static_cast<signed char>(right[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// ---------------------------------------------------------------------------------------------------------
// Streams

std::ostream& operator<<(std::ostream& stream, const zarn_string& s) { return stream << s.c_str(); }

std::istream& operator>>(std::istream& stream, zarn_string& s) {
  if (!s.pImpl()->isNullInstance()) s.clear();
  const std::istream::sentry sentry(stream, true);
  if (!sentry) return stream;
  char c = '\0';
  while (stream.get(c) && std::isspace(static_cast<unsigned char>(c))) {
  }
  if (!stream) return stream;
  do {
    s.push_back(c);
  } while (stream.get(c) && !std::isspace(static_cast<unsigned char>(c)));
  if (stream) stream.unget();
  return stream;
}

std::istream& getline(std::istream& stream, zarn_string& s, char delim) { return s._getline(stream, delim); }

std::istream& zarn_string::_getline(std::istream& stream, char delim) {
  // The line lands in a private block with room for at least the first 16-byte piece. The old text is
  // overwritten, so a shared block is not copied: the new block gets the capacity such a copy would have.
  zarn_string_impl* impl = pImpl();
  const bool unique = impl->isUnique();
  if (!unique || impl->_capacity <= 16) {
    std::size_t capacity = unique ? 0 : impl->_byteCount + 1;
    if (capacity <= 16) capacity = 33;
    impl = zarn_string_impl::create(0, capacity);
    _take(impl);
  }
  impl->_byteCount = 0;
  impl->data()[0] = '\0';

  std::size_t target = 16;
  std::size_t total = 0;
  try {
    for (;;) {
      stream.getline(impl->data() + total, static_cast<std::streamsize>(target - total), delim);
      const auto count = static_cast<std::size_t>(stream.gcount());
      const bool filledPiece = count == target - total - 1;
      total += count;
      if (stream.eof() || (stream.fail() && !filledPiece)) break;
      if (!stream.fail()) {
        total -= 1;  // the delimiter was counted but not stored
        break;
      }
      // The piece filled up: the line goes on in a block twice the size.
      stream.clear();
      impl->_byteCount = total;
      target *= 2;
      impl = reserve(target);
    }
  } catch (...) {
    // A stream that throws leaves what was read so far.
    impl->_byteCount = total;
    impl->data()[total] = '\0';
    throw;
  }
  impl->_byteCount = total;
  impl->data()[total] = '\0';
  return stream;
}

unsigned long long stoull(const zarn_string& s, std::size_t* idx, int base) {
  const char* text = s.c_str();
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, base);
  if (idx != nullptr) *idx = static_cast<std::size_t>(end - text);
  if (end == text) throw std::invalid_argument("Invalid conversion to unsigned long long");
  return value;
}

}  // namespace zarn
