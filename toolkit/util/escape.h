#pragma once

// JSON and SGML escaping of a `zarn_string` into a text stream.
//
// Wrap the string in a marker and stream the marker: `out << zarn::escape_json(text)`. A marker refers to
// the string and lives only for that one expression. The input is a run of bytes (embedded NUL bytes
// included); nothing is decoded, and no quotes are added around the result.
//
// - `escape_json`, `ostr_escaping::json`: JSON string escaping. The quote, the backslash and the control
//   bytes 0x08, 0x09, 0x0A, 0x0C, 0x0D get their short escapes; the other bytes 0x00 to 0x1F are written
//   as \u00XX, so the result is always a valid JSON string body. Every other byte passes unchanged.
// - `escape_sgml`: XML/SGML text made printable ASCII: the five markup characters become entities, bytes
//   0x80 to 0xFF become one "&#x00XX;" reference each, control bytes and 0x7F become one space.
// - `ostr_escaping::sgml`: the five markup characters only; every other byte passes unchanged.

#include <array>
#include <cstddef>

#include "toolkit/logger/log_stream.h"
#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace _zarn_escape_detail {

// What one input byte becomes: `length` 0 passes the byte through unchanged.
struct replacement {
  unsigned char length;
  char text[8];
};

using escape_table = std::array<replacement, 256>;

extern const escape_table json_table;
extern const escape_table sgml_table;
extern const escape_table markup_table;

// Appends `text` to `out` through `table`, copying runs of unchanged bytes in one append each. `Stream`
// needs only `append(const char*, std::size_t)`.
template <typename Stream>
Stream& writeEscaped(Stream& out, const zarn_string& text, const escape_table& table) {
  const char* p = text.data();
  const char* const end = p + text.length();
  const char* run = p;
  for (; p != end; ++p) {
    const replacement& r = table[static_cast<unsigned char>(*p)];
    if (r.length == 0) continue;
    if (run != p) out.append(run, static_cast<std::size_t>(p - run));
    out.append(r.text, r.length);
    run = p + 1;
  }
  if (run != end) out.append(run, static_cast<std::size_t>(end - run));
  return out;
}

}  // namespace _zarn_escape_detail

class escape_json {
 public:
  explicit escape_json(const zarn_string& text) : _text(text) {}
  const zarn_string& text() const { return _text; }

 private:
  const zarn_string& _text;
};

class escape_sgml {
 public:
  explicit escape_sgml(const zarn_string& text) : _text(text) {}
  const zarn_string& text() const { return _text; }

 private:
  const zarn_string& _text;
};

namespace _zarn_escape_sgml_detail {

// The one SGML writer behind both stream kinds.
template <typename Stream>
Stream& write(Stream& out, const escape_sgml& marker) {
  return _zarn_escape_detail::writeEscaped(out, marker.text(), _zarn_escape_detail::sgml_table);
}

}  // namespace _zarn_escape_sgml_detail

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const escape_json& marker);
bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const escape_sgml& marker);
bex::log_stream_impl<bex::log_stream_traits>& operator<<(bex::log_stream_impl<bex::log_stream_traits>& out,
                                                         const escape_sgml& marker);

// The websocket protocol's escapers.
namespace ostr_escaping {

class json {
 public:
  explicit json(const zarn_string& text) : _text(text) {}
  const zarn_string& text() const { return _text; }

 private:
  const zarn_string& _text;
};

class sgml {
 public:
  explicit sgml(const zarn_string& text) : _text(text) {}
  const zarn_string& text() const { return _text; }

 private:
  const zarn_string& _text;
};

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const json& marker);
bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const sgml& marker);

}  // namespace ostr_escaping

}  // namespace zarn
