#include "toolkit/util/escape.h"

namespace zarn {

namespace _zarn_escape_detail {

namespace {

constexpr char lower_hex[] = "0123456789abcdef";

constexpr replacement literal(const char* text) {
  replacement r{};
  while (text[r.length] != '\0') {
    r.text[r.length] = text[r.length];
    ++r.length;
  }
  return r;
}

// "\u00XX" for a control byte without a short escape.
constexpr replacement unicodeEscape(unsigned byte) {
  return replacement{6, {'\\', 'u', '0', '0', lower_hex[byte >> 4], lower_hex[byte & 0xF]}};
}

// "&#x00XX;", one reference per byte of a multi-byte sequence.
constexpr replacement characterReference(unsigned byte) {
  return replacement{8, {'&', '#', 'x', '0', '0', lower_hex[byte >> 4], lower_hex[byte & 0xF], ';'}};
}

constexpr void addMarkup(escape_table& table) {
  table['"'] = literal("&quot;");
  table['&'] = literal("&amp;");
  table['\''] = literal("&apos;");
  table['<'] = literal("&lt;");
  table['>'] = literal("&gt;");
}

constexpr escape_table makeJsonTable() {
  escape_table table{};
  for (unsigned byte = 0; byte < 0x20; ++byte) table[byte] = unicodeEscape(byte);
  table['\b'] = literal("\\b");
  table['\t'] = literal("\\t");
  table['\n'] = literal("\\n");
  table['\f'] = literal("\\f");
  table['\r'] = literal("\\r");
  table['"'] = literal("\\\"");
  table['\\'] = literal("\\\\");
  return table;
}

constexpr escape_table makeSgmlTable() {
  escape_table table{};
  for (unsigned byte = 0; byte < 0x20; ++byte) table[byte] = literal(" ");
  table[0x7F] = literal(" ");
  for (unsigned byte = 0x80; byte < 0x100; ++byte) table[byte] = characterReference(byte);
  addMarkup(table);
  return table;
}

constexpr escape_table makeMarkupTable() {
  escape_table table{};
  addMarkup(table);
  return table;
}

}  // namespace

constexpr escape_table json_table = makeJsonTable();
constexpr escape_table sgml_table = makeSgmlTable();
constexpr escape_table markup_table = makeMarkupTable();

}  // namespace _zarn_escape_detail

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const escape_json& marker) {
  return _zarn_escape_detail::writeEscaped(out, marker.text(), _zarn_escape_detail::json_table);
}

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const escape_sgml& marker) {
  return _zarn_escape_sgml_detail::write(out, marker);
}

bex::log_stream_impl<bex::log_stream_traits>& operator<<(bex::log_stream_impl<bex::log_stream_traits>& out,
                                                         const escape_sgml& marker) {
  return _zarn_escape_sgml_detail::write(out, marker);
}

namespace ostr_escaping {

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const json& marker) {
  return _zarn_escape_detail::writeEscaped(out, marker.text(), _zarn_escape_detail::json_table);
}

bex::string_ostr_stream& operator<<(bex::string_ostr_stream& out, const sgml& marker) {
  return _zarn_escape_detail::writeEscaped(out, marker.text(), _zarn_escape_detail::markup_table);
}

}  // namespace ostr_escaping

}  // namespace zarn
