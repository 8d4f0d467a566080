#pragma once

// The message templates of the catalogue. An entry (a zarn_error_factory_*
// object in bex::errors) holds its identifier and the literal pieces of its
// text; binding it to the values of one call, `entry(v1, ..., vn)`, gives an
// error stream that refers to the pieces and the values in text order without
// copying or formatting anything. The logger asks whether the stream's
// identifier is wanted and only then imbues the stream into a record.
//
// An entry's class is named by its shape: a leading "S" when the text begins
// with a piece, the number of values (omitted when 0), a trailing "S" when it
// ends with a piece: zarn_error_factory_S (fixed text), zarn_error_factory_1
// (the whole text comes from the caller), zarn_error_factory_S2S and so on.
// Between two values there is always exactly one piece.

#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_stream.h"

namespace bex {

// One message bound to the values of one logging call: the identifier and,
// in text order, references to the entry's pieces and the call's values. It
// lives only within that call; the values must outlive it.
template <class... A>
class zarn_error_stream {
 public:
  explicit zarn_error_stream(const error_id& id, const A&... elements) : _id(id), _elements(elements...) {}

  const error_id& id() const { return _id; }

  // Appends every element in order, with nothing between them: a piece as
  // its characters, a value by the stream's insertion for its type.
  template <class Traits>
  void imbue(log_stream_impl<Traits>& stream) const {
    std::apply([&stream](const A&... element) { (stream << ... << element); }, _elements);
  }

 private:
  const error_id& _id;
  std::tuple<const A&...> _elements;
};

// zarn_error_stream1 ... zarn_error_stream47: the error stream of N elements,
// pieces and values together.
#define BEX_ERROR_STREAM_NAME(N) \
  template <class... A>          \
  requires(sizeof...(A) == N) using zarn_error_stream##N = zarn_error_stream<A...>;
BEX_ERROR_STREAM_NAME(1)
BEX_ERROR_STREAM_NAME(2)
BEX_ERROR_STREAM_NAME(3)
BEX_ERROR_STREAM_NAME(4)
BEX_ERROR_STREAM_NAME(5)
BEX_ERROR_STREAM_NAME(6)
BEX_ERROR_STREAM_NAME(7)
BEX_ERROR_STREAM_NAME(8)
BEX_ERROR_STREAM_NAME(9)
BEX_ERROR_STREAM_NAME(10)
BEX_ERROR_STREAM_NAME(11)
BEX_ERROR_STREAM_NAME(12)
BEX_ERROR_STREAM_NAME(13)
BEX_ERROR_STREAM_NAME(14)
BEX_ERROR_STREAM_NAME(15)
BEX_ERROR_STREAM_NAME(16)
BEX_ERROR_STREAM_NAME(17)
BEX_ERROR_STREAM_NAME(18)
BEX_ERROR_STREAM_NAME(19)
BEX_ERROR_STREAM_NAME(20)
BEX_ERROR_STREAM_NAME(21)
BEX_ERROR_STREAM_NAME(22)
BEX_ERROR_STREAM_NAME(23)
BEX_ERROR_STREAM_NAME(24)
BEX_ERROR_STREAM_NAME(25)
BEX_ERROR_STREAM_NAME(26)
BEX_ERROR_STREAM_NAME(27)
BEX_ERROR_STREAM_NAME(28)
BEX_ERROR_STREAM_NAME(29)
BEX_ERROR_STREAM_NAME(30)
BEX_ERROR_STREAM_NAME(31)
BEX_ERROR_STREAM_NAME(32)
BEX_ERROR_STREAM_NAME(33)
BEX_ERROR_STREAM_NAME(34)
BEX_ERROR_STREAM_NAME(35)
BEX_ERROR_STREAM_NAME(36)
BEX_ERROR_STREAM_NAME(37)
BEX_ERROR_STREAM_NAME(38)
BEX_ERROR_STREAM_NAME(39)
BEX_ERROR_STREAM_NAME(40)
BEX_ERROR_STREAM_NAME(41)
BEX_ERROR_STREAM_NAME(42)
BEX_ERROR_STREAM_NAME(43)
BEX_ERROR_STREAM_NAME(44)
BEX_ERROR_STREAM_NAME(45)
BEX_ERROR_STREAM_NAME(46)
BEX_ERROR_STREAM_NAME(47)
#undef BEX_ERROR_STREAM_NAME

namespace _error_defs_detail {

template <class Tuple>
struct stream_of;

template <class... E>
struct stream_of<std::tuple<const E&...>> {
  using type = zarn_error_stream<E...>;
};

}  // namespace _error_defs_detail

// A catalogue entry of `Values` values, with a piece before the first value
// when `Leading` is set and after the last when `Trailing` is set. Constant
// after static initialisation, so any thread may bind it without a lock. An
// entry is used wherever an identifier is expected.
template <bool Leading, std::size_t Values, bool Trailing>
class zarn_error_factory {
 public:
  static constexpr std::size_t value_count = Values;
  static constexpr std::size_t piece_count = Values == 0 ? 1 : Values - 1 + Leading + Trailing;

  // Sets the identifier, copies the pieces (text order) and registers the
  // identifier with its description and action.
  template <class... Pieces>
  requires(sizeof...(Pieces) == piece_count)
      zarn_error_factory(char level, char category, unsigned short number, const char* description, const char* action,
                         const Pieces&... pieces)
      : _id(std::uint8_t(level), std::uint8_t(category), number), _pieces{std::string(pieces)...} {
    error_manager::registerError(_id, description, action);
  }

  zarn_error_factory(const zarn_error_factory&) = delete;
  zarn_error_factory& operator=(const zarn_error_factory&) = delete;

  const error_id& id() const { return _id; }
  operator const error_id&() const { return _id; }

  // The literal pieces in text order.
  const std::string& piece(std::size_t index) const { return _pieces[index]; }

  // Binds the entry to exactly `Values` values, in text order; formats
  // nothing and allocates nothing.
  template <class... V>
  requires(sizeof...(V) == Values) auto operator()(const V&... values) const {
    auto elements = _bind(std::index_sequence_for<V...>{}, values...);
    using stream = typename _error_defs_detail::stream_of<decltype(elements)>::type;
    return std::apply([this](const auto&... element) { return stream(_id, element...); }, elements);
  }

 private:
  template <std::size_t... J, class... V>
  auto _bind(std::index_sequence<J...>, const V&... values) const {
    if constexpr (Values == 0) {
      return std::tuple<const std::string&>(_pieces[0]);
    } else if constexpr (Trailing) {
      return std::tuple_cat(_withPiece<J>(values)..., std::tuple<const std::string&>(_pieces[piece_count - 1]));
    } else {
      return std::tuple_cat(_withPiece<J>(values)...);
    }
  }

  // Value J with the piece before it, if it has one.
  template <std::size_t J, class V>
  auto _withPiece(const V& value) const {
    if constexpr (J == 0 && !Leading) {
      return std::tuple<const V&>(value);
    } else {
      return std::tuple<const std::string&, const V&>(_pieces[Leading ? J : J - 1], value);
    }
  }

  error_id _id;
  std::array<std::string, piece_count> _pieces;
};

// The shapes by name: zarn_error_factory_S and, for n values from 1 to 23,
// zarn_error_factory_n, _nS, _Sn and _SnS.
using zarn_error_factory_S = zarn_error_factory<true, 0, false>;
#define BEX_ERROR_FACTORY_SHAPES(N)                                     \
  using zarn_error_factory_##N = zarn_error_factory<false, N, false>;   \
  using zarn_error_factory_##N##S = zarn_error_factory<false, N, true>; \
  using zarn_error_factory_S##N = zarn_error_factory<true, N, false>;   \
  using zarn_error_factory_S##N##S = zarn_error_factory<true, N, true>;
BEX_ERROR_FACTORY_SHAPES(1)
BEX_ERROR_FACTORY_SHAPES(2)
BEX_ERROR_FACTORY_SHAPES(3)
BEX_ERROR_FACTORY_SHAPES(4)
BEX_ERROR_FACTORY_SHAPES(5)
BEX_ERROR_FACTORY_SHAPES(6)
BEX_ERROR_FACTORY_SHAPES(7)
BEX_ERROR_FACTORY_SHAPES(8)
BEX_ERROR_FACTORY_SHAPES(9)
BEX_ERROR_FACTORY_SHAPES(10)
BEX_ERROR_FACTORY_SHAPES(11)
BEX_ERROR_FACTORY_SHAPES(12)
BEX_ERROR_FACTORY_SHAPES(13)
BEX_ERROR_FACTORY_SHAPES(14)
BEX_ERROR_FACTORY_SHAPES(15)
BEX_ERROR_FACTORY_SHAPES(16)
BEX_ERROR_FACTORY_SHAPES(17)
BEX_ERROR_FACTORY_SHAPES(18)
BEX_ERROR_FACTORY_SHAPES(19)
BEX_ERROR_FACTORY_SHAPES(20)
BEX_ERROR_FACTORY_SHAPES(21)
BEX_ERROR_FACTORY_SHAPES(22)
BEX_ERROR_FACTORY_SHAPES(23)
#undef BEX_ERROR_FACTORY_SHAPES

}  // namespace bex
