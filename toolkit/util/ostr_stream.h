#pragma once

// Text output into a growing `zarn::zarn_string`, without locales or standard streams.
//
// - `string_output_buffer` appends bytes to a string it refers to, growing it geometrically.
// - `fast_ostr_stream<Buffer, Derived>` is the streaming front: one `operator<<` / `append` per value type,
//   each formatting into a local area and appending once; every call returns `Derived&` so calls chain.
// - `string_ostr_stream` bundles a string, a buffer over it and the front: build a text on the stack, then
//   take it with `asString()` (copying the result shares the block) or `move()`.
//
// A stream and its buffer belong to one thread. Integers are written by `bex::fast_itoa`; doubles as the
// shortest text that reads back as the same value (Grisu2 digits): plain notation from 1e-6 up to 21
// integer digits, integral values without a point, zero as "0.0", the exponent form ("1e21", "1.5e-7")
// beyond. NaN and the infinities, which have no digits, are written "nan", "inf" and "-inf".

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/base/pretty_byte_count.h"
#include "toolkit/util/base/sstring.h"
#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace _ostr_stream_detail {

// Room for any text below: a double is at most 25 characters, a byte count 41, a timeval 28.
inline constexpr std::size_t max_double_text = 32;
inline constexpr std::size_t max_integer_text = 24;
inline constexpr std::size_t max_byte_count_text = 48;
inline constexpr std::size_t max_timeval_text = 32;
inline constexpr std::size_t max_pointer_text = 18;

inline constexpr char nan_text[] = "nan";
inline constexpr char infinity_text[] = "inf";

// Each writes its text at `out` and returns the end; `out` must have the room named above.
char* writeDouble(char* out, double value);
// The shortest text that reads back as the same float, laid out as a double is.
char* writeFloat(char* out, float value);
// "<count> bytes", and with `isEnhanced` " (<short decimal form>)".
char* writeByteCount(char* out, std::uint64_t byteCount, bool isEnhanced);
// "<seconds>.<six digits of microseconds>".
char* writeTimeval(char* out, const timeval& time);
// "0x" and sixteen upper-case hexadecimal digits.
char* writePointer(char* out, const void* pointer);

inline char* writeUnsigned(char* out, std::uint64_t value) { return fast_itoa::ltoa(out, value); }

}  // namespace _ostr_stream_detail

// Appends bytes to a `zarn_string` that its owner keeps alive. A buffer that lacks room for a large piece
// grows to about four times its length, small pieces double the block, so reallocations stay logarithmic.
class string_output_buffer {
 public:
  // Refers to `buffer`; a non-zero `size` reserves room for that many characters up front.
  explicit string_output_buffer(zarn::zarn_string& buffer, std::size_t size = 0) : _buffer(buffer) {
    if (size != 0) _buffer.reserve(size);
  }
  string_output_buffer(const string_output_buffer&) = delete;
  string_output_buffer& operator=(const string_output_buffer&) = delete;

  void append(const char* text, std::size_t n) {
    if (n == 0) return;
    zarn::zarn_string_impl* impl = _buffer.pImpl();
    // A private block that keeps two spare bytes takes the piece in place; the string's own rules then
    // leave it unchanged too.
    if (impl->_byteCount + n + 1 < impl->_capacity - 1 && impl->isUnique()) [[likely]] {
      char* tail = impl->data() + impl->_byteCount;
      std::memcpy(tail, text, n);
      tail[n] = '\0';
      impl->_byteCount += n;
      return;
    }
    if (_buffer.capacity() - 1 - _buffer.length() < n) text = _reserveFor(text, n);
    _buffer.append(text, n);
  }
  void append(char c) { append(&c, 1); }
  // n copies of c.
  void append(char c, std::size_t n) {
    if (_buffer.capacity() - 1 - _buffer.length() < n) _reserve(n);
    _buffer.append(n, c);
  }

  zarn::zarn_string& getBuffer() { return _buffer; }
  zarn::zarn_string& getBaseBuffer() { return _buffer; }
  const zarn::zarn_string& asString() const { return _buffer; }

  // Empties the text and keeps the block.
  void clear() { _buffer.clear(); }
  // Nothing is held back, so there is nothing to flush.
  void flush() {}
  // Hands the text over and leaves the string empty, without storage.
  zarn::zarn_string move() { return zarn::zarn_string(static_cast<zarn::zarn_string&&>(_buffer)); }

  // Makes room for n more bytes: the string reserves max(2L, 2L + n) when 2L < L + n.
  void _reserve(std::size_t n) {
    const std::size_t length = _buffer.length();
    std::size_t target = 2 * length;
    if (target < length + n) target += n;
    _buffer.reserve(target);
  }

 private:
  // `_reserve(n)` for a piece that may lie in the string itself: returns where the piece is afterwards.
  const char* _reserveFor(const char* text, std::size_t n);

  zarn::zarn_string& _buffer;
};

// The streaming front over `Buffer` (which offers `append(text, n)`, `append(c)` and `append(c, n)`).
// `Derived` is the class that inherits it; every call returns it.
template <typename Buffer, typename Derived>
class fast_ostr_stream {
 public:
  explicit fast_ostr_stream(Buffer& buffer) : _buffer(buffer) {}
  fast_ostr_stream(const fast_ostr_stream&) = delete;
  fast_ostr_stream& operator=(const fast_ostr_stream&) = delete;

  Derived& operator<<(bool value) { return value ? append("true", 4) : append("false", 5); }
  Derived& operator<<(char c) { return append(c); }
  // The one-byte integer types are numbers here; `append(c, n)` writes them as characters.
  Derived& operator<<(signed char value) { return _signed(value); }
  Derived& operator<<(unsigned char value) { return _unsigned(value); }
  Derived& operator<<(short value) { return _signed(value); }
  Derived& operator<<(unsigned short value) { return _unsigned(value); }
  Derived& operator<<(int value) { return _signed(value); }
  Derived& operator<<(unsigned int value) { return _unsigned(value); }
  Derived& operator<<(long value) { return _signed(value); }
  Derived& operator<<(unsigned long value) { return _unsigned(value); }
  Derived& operator<<(long long value) { return _signed(value); }
  Derived& operator<<(unsigned long long value) { return _unsigned(value); }
  Derived& operator<<(double value) {
    char text[_ostr_stream_detail::max_double_text];
    return _appendRange(text, _ostr_stream_detail::writeDouble(text, value));
  }
  Derived& operator<<(float value) {
    char text[_ostr_stream_detail::max_double_text];
    return _appendRange(text, _ostr_stream_detail::writeFloat(text, value));
  }
  // Written through double: digits beyond double precision are not kept.
  Derived& operator<<(long double value) { return *this << static_cast<double>(value); }
  Derived& operator<<(const void* pointer) {
    char text[_ostr_stream_detail::max_pointer_text];
    return _appendRange(text, _ostr_stream_detail::writePointer(text, pointer));
  }
  Derived& operator<<(const char* text) { return append(text); }
  Derived& operator<<(const zarn::zarn_string& text) { return append(text); }
  Derived& operator<<(const base::cstring& text) { return append(text); }
  Derived& operator<<(const base::sstring& text) { return append(text); }
  Derived& operator<<(const base::pretty_byte_count& count) { return append(count); }
  Derived& operator<<(const timeval& time) { return append(time); }
  Derived& operator<<(Derived& (*manipulator)(Derived&)) { return manipulator(_self()); }

  Derived& append(char c) {
    _buffer.append(c);
    return _self();
  }
  Derived& append(char c, std::size_t count) {
    _buffer.append(c, count);
    return _self();
  }
  Derived& append(signed char c, std::size_t count) { return append(static_cast<char>(c), count); }
  Derived& append(unsigned char c, std::size_t count) { return append(static_cast<char>(c), count); }
  // A null pointer appends nothing.
  Derived& append(const char* text) { return text == nullptr ? _self() : append(text, std::strlen(text)); }
  Derived& append(const char* text, std::size_t length) {
    _buffer.append(text, length);
    return _self();
  }
  // Every byte of the string, embedded NUL bytes included.
  Derived& append(const zarn::zarn_string& text) { return append(text.data(), text.length()); }
  // The first `length` bytes of the string (all of them when it is shorter).
  Derived& append(const zarn::zarn_string& text, std::size_t length) {
    return append(text.data(), length < text.length() ? length : text.length());
  }
  Derived& append(const base::cstring& text) { return append(text.data(), text.length()); }
  Derived& append(const base::sstring& text) { return append(text.c_str(), text.length()); }
  Derived& append(const base::pretty_byte_count& count) {
    char text[_ostr_stream_detail::max_byte_count_text];
    return _appendRange(text, _ostr_stream_detail::writeByteCount(text, count.byteCount(), count.isEnhanced()));
  }
  Derived& append(const timeval& time) {
    char text[_ostr_stream_detail::max_timeval_text];
    return _appendRange(text, _ostr_stream_detail::writeTimeval(text, time));
  }

  Derived& flush() {
    _buffer.flush();
    return _self();
  }
  Buffer& getBuffer() { return _buffer; }
  zarn::zarn_string& getBaseBuffer() { return _buffer.getBaseBuffer(); }

 protected:
  Buffer& _buffer;

 private:
  Derived& _self() { return static_cast<Derived&>(*this); }
  Derived& _appendRange(const char* begin, const char* end) {
    return append(begin, static_cast<std::size_t>(end - begin));
  }
  Derived& _unsigned(std::uint64_t value) {
    char text[_ostr_stream_detail::max_integer_text];
    return _appendRange(text, _ostr_stream_detail::writeUnsigned(text, value));
  }
  Derived& _signed(std::int64_t value) {
    char text[_ostr_stream_detail::max_integer_text];
    return _appendRange(text, fast_itoa::ltoaSigned(text, value));
  }
};

namespace util_detail {

// Holds a member as a base class, so that it is constructed before the bases that follow it.
template <typename T>
struct base_class {
  template <typename... Args>
  explicit base_class(Args&&... args) : _value(static_cast<Args&&>(args)...) {}
  T _value;
};

}  // namespace util_detail

// A text built on the stack: a string, a buffer over it and the streaming front in one object.
class string_ostr_stream : private util_detail::base_class<zarn::zarn_string>,
                           private util_detail::base_class<string_output_buffer>,
                           public fast_ostr_stream<string_output_buffer, string_ostr_stream> {
  using text_base = util_detail::base_class<zarn::zarn_string>;
  using buffer_base = util_detail::base_class<string_output_buffer>;
  using stream_base = fast_ostr_stream<string_output_buffer, string_ostr_stream>;

 public:
  // The string starts empty in a private block with room for 2n characters (capacity 2n + 1).
  explicit string_ostr_stream(std::size_t n)
      : text_base(), buffer_base(text_base::_value, n), stream_base(buffer_base::_value) {}
  string_ostr_stream(const string_ostr_stream&) = delete;
  string_ostr_stream& operator=(const string_ostr_stream&) = delete;

  using stream_base::append;
  using stream_base::operator<<;

  // The text written so far.
  const zarn::zarn_string& asString() const { return text_base::_value; }
  // Hands the text over; the stream is left empty, without storage.
  zarn::zarn_string move() { return buffer_base::_value.move(); }
  // Empties the text and keeps the block for the next one.
  void clear() { buffer_base::_value.clear(); }
  // Empties the text and gives the block up.
  void reset() { text_base::_value = zarn::zarn_string(); }
};

}  // namespace bex
