#include "zarn/engine/zarn_command_options.h"

#include <array>
#include <cstring>

#include "toolkit/util/unit_parsers.h"
#include "zarn/engine/zarn_command_options_services.h"

namespace zarn {

namespace {

using options = zarn_command_options;

// How a keyword's value is read.
enum class value_kind : std::uint8_t {
  flag,  // no value
  clear_send_empties,
  number,
  text,
  conflation,
  ack_conflation,
  conflation_key,
  grouping,
  projection,
  select,
};

struct keyword {
  const char* name;
  std::uint8_t length;
  value_kind kind;
  std::uint64_t bit;
  std::uint64_t options::*number = nullptr;
  zarn_string options::*text = nullptr;
};

constexpr std::uint8_t length(const char* name) {
  std::uint8_t n = 0;
  while (name[n] != '\0') ++n;
  return n;
}

constexpr keyword make(const char* name, value_kind kind, std::uint64_t bit) { return {name, length(name), kind, bit}; }
constexpr keyword makeNumber(const char* name, std::uint64_t bit, std::uint64_t options::*field) {
  return {name, length(name), value_kind::number, bit, field, nullptr};
}
constexpr keyword makeText(const char* name, std::uint64_t bit, zarn_string options::*field) {
  return {name, length(name), value_kind::text, bit, nullptr, field};
}

constexpr std::size_t keyword_count = 31;

const std::array<keyword, keyword_count> keywords = {
    make("ack_conflation", value_kind::ack_conflation, options::ack_conflation_given),
    makeText("bookmark_not_found", options::bookmark_not_found_given, &options::bookmark_not_found),
    make("bookmark", value_kind::flag, options::bookmark),
    make("cancel", value_kind::flag, options::cancel),
    make("conflation_key", value_kind::conflation_key, options::conflation_key_given),
    make("conflation", value_kind::conflation, options::conflation_given),
    make("expire", value_kind::flag, options::expire),
    make("fully_durable", value_kind::flag, options::fully_durable),
    make("grouping", value_kind::grouping, options::grouping_given),
    make("live", value_kind::flag, options::live),
    makeNumber("max_backlog", options::max_backlog_given, &options::max_backlog),
    make("no_empties", value_kind::clear_send_empties, 0),
    make("none", value_kind::flag, 0),
    make("non_regex_topic", value_kind::flag, options::non_regex_topic),
    make("no_sowkey", value_kind::flag, options::no_sowkey),
    make("oof", value_kind::flag, options::oof),
    make("pause", value_kind::flag, options::pause),
    make("pretty", value_kind::flag, options::pretty),
    make("projection", value_kind::projection, options::projection_given),
    makeText("rate_max_gap", options::rate_max_gap_given, &options::rate_max_gap),
    makeText("rate", options::rate_given, &options::rate),
    make("replace", value_kind::flag, options::replace),
    make("resume", value_kind::flag, options::resume),
    make("reverse", value_kind::flag, options::reverse),
    make("select", value_kind::select, options::select_given),
    make("send_empties", value_kind::flag, options::send_empties),
    make("send_keys", value_kind::flag, options::send_keys),
    makeNumber("skip_n", options::skip_n_given, &options::skip_n),
    make("timestamp", value_kind::flag, options::timestamp),
    makeNumber("top_n", options::top_n_given, &options::top_n),
    make("update_only", value_kind::flag, options::update_only),
};

// The keywords that begin with each lower-case letter, longest first, so that a keyword that begins
// another is tried after it.
struct letter_bucket {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 8> indices{};
};

constexpr std::array<letter_bucket, 26> buildBuckets() {
  std::array<letter_bucket, 26> buckets{};
  for (std::uint8_t i = 0; i < keyword_count; ++i) {
    letter_bucket& bucket = buckets[static_cast<std::size_t>(keywords[i].name[0] - 'a')];
    std::uint8_t at = bucket.count++;
    while (at > 0 && keywords[bucket.indices[at - 1]].length < keywords[i].length) {
      bucket.indices[at] = bucket.indices[at - 1];
      --at;
    }
    bucket.indices[at] = i;
  }
  return buckets;
}

// A number has at most 21 digits; "none" and "auto" are four characters.
constexpr std::size_t max_digits = 21;
constexpr std::size_t none_length = 4;

template <typename Word>
Word wordAt(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

// Equal bytes, compared in whole 8-, 4-, 2- and 1-byte words: keywords are short, and a library call
// per candidate would cost more than the comparison.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    if (wordAt<std::uint64_t>(a) != wordAt<std::uint64_t>(b)) return false;
  }
  if (n >= 4) {
    if (wordAt<std::uint32_t>(a) != wordAt<std::uint32_t>(b)) return false;
    n -= 4, a += 4, b += 4;
  }
  if (n >= 2) {
    if (wordAt<std::uint16_t>(a) != wordAt<std::uint16_t>(b)) return false;
    n -= 2, a += 2, b += 2;
  }
  return n == 0 || *a == *b;
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one options field into a record, walking the text once from its start.
class options_reader {
 public:
  options_reader(options& record, const char* begin, const char* end) : _record(record), _p(begin), _end(end) {}

  bool readField() {
    for (;;) {
      while (_p != _end && isSeparator(*_p)) ++_p;
      if (_p == _end) return true;
      if (!readOption()) return false;
      while (_p != _end && *_p == ' ') ++_p;
      if (_p == _end) return true;
      if (*_p++ != ',') return false;
    }
  }

 private:
  bool readOption() {
    const keyword* found = matchKeyword();
    if (found == nullptr) return false;
    _p += found->length;
    _record.flags |= found->bit;
    if (found->kind == value_kind::clear_send_empties) _record.flags &= ~std::uint64_t{options::send_empties};
    if (found->kind == value_kind::flag || found->kind == value_kind::clear_send_empties) return true;
    // A value is read at a keyword's first occurrence only; a repeat written with a value then fails.
    const std::uint32_t seenBit = 1u << static_cast<unsigned>(found - keywords.data());
    if ((_valuesRead & seenBit) != 0) return true;
    _valuesRead |= seenBit;
    return readValue(*found);
  }

  const keyword* matchKeyword() const {
    static constexpr std::array<letter_bucket, 26> buckets = buildBuckets();
    const char first = *_p;
    if (first < 'a' || first > 'z') return nullptr;
    const letter_bucket& bucket = buckets[static_cast<std::size_t>(first - 'a')];
    const auto remaining = static_cast<std::size_t>(_end - _p);
    for (std::uint8_t i = 0; i < bucket.count; ++i) {
      const keyword& candidate = keywords[bucket.indices[i]];
      if (candidate.length <= remaining && sameBytes(_p, candidate.name, candidate.length)) return &candidate;
    }
    return nullptr;
  }

  bool readValue(const keyword& found) {
    switch (found.kind) {
      case value_kind::number:
        return readNumber(_record.*found.number);
      case value_kind::text:
        return readText(_record.*found.text);
      case value_kind::conflation:
        return readConflation();
      case value_kind::ack_conflation:
        return readAckConflation();
      case value_kind::conflation_key:
        return readPathList(_record.conflation_key, true);
      case value_kind::grouping:
        return readPathList(_record.grouping, false) && deriveAggregated(options::projection_given);
      case value_kind::projection:
        return readProjection() && deriveAggregated(options::grouping_given);
      case value_kind::select:
        return readSelect();
      case value_kind::flag:
      case value_kind::clear_send_empties:
        break;
    }
    return true;
  }

  void skipSpaces() {
    while (_p != _end && *_p == ' ') ++_p;
  }

  // Optional spaces, "=", optional spaces.
  bool readEquals() {
    skipSpaces();
    if (_p == _end || *_p != '=') return false;
    ++_p;
    skipSpaces();
    return true;
  }

  bool readNumber(std::uint64_t& out) {
    if (!readEquals()) return false;
    const char* const start = _p;
    std::uint64_t value = 0;
    while (_p != _end && *_p >= '0' && *_p <= '9') {
      if (_p - start == max_digits) return false;
      const auto digit = static_cast<std::uint64_t>(*_p - '0');
      if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value)) return false;
      ++_p;
    }
    if (_p != _end && *_p != ' ' && *_p != ',') return false;
    out = value;
    return true;
  }

  // The value up to the first space, comma or the end.
  bool readToken(bex::base::cstring& token) {
    if (!readEquals()) return false;
    const char* const start = _p;
    while (_p != _end && *_p != ' ' && *_p != ',') ++_p;
    token = bex::base::cstring(start, static_cast<std::size_t>(_p - start));
    return true;
  }

  bool readText(zarn_string& out) {
    bex::base::cstring token;
    if (!readToken(token)) return false;
    out.assign(token.data(), token.size());
    return true;
  }

  // A duration with its unit, in nanoseconds; an empty value is malformed.
  static bool durationOf(bex::base::cstring token, std::uint64_t& nanoseconds) {
    return !token.empty() && bex::string_utils::getNumericTimeConstant(token.data(), token.size(), nanoseconds);
  }

  bool readConflation() {
    bex::base::cstring token;
    if (!readToken(token) || token.empty()) return false;
    if (token.size() >= none_length &&
        (std::memcmp(token.data(), "none", none_length) == 0 || std::memcmp(token.data(), "auto", none_length) == 0)) {
      _record.conflation_interval = 0;
      return true;
    }
    std::uint64_t nanoseconds = 0;
    if (!durationOf(token, nanoseconds)) return false;
    _record.conflation_interval = nanoseconds / 1000000;
    if (_record.conflation_interval != 0) _record.flags |= options::conflated | options::shaped_delivery;
    return true;
  }

  bool readAckConflation() {
    bex::base::cstring token;
    std::uint64_t nanoseconds = 0;
    if (!readToken(token) || !durationOf(token, nanoseconds)) return false;
    _record.ack_conflation_interval = nanoseconds / 1000;
    return true;
  }

  // The text from the "[" at the current position to its matching "]", brackets included; null when the
  // brackets do not close before the end.
  const char* matchingBracketEnd() const {
    std::size_t depth = 0;
    for (const char* p = _p; p != _end; ++p) {
      if (*p == '[') {
        ++depth;
      } else if (*p == ']' && --depth == 0) {
        return p + 1;
      }
    }
    return nullptr;
  }

  bool readBracketed(bex::base::cstring& value) {
    if (_p == _end || *_p != '[') return false;
    const char* const close = matchingBracketEnd();
    if (close == nullptr) return false;
    value = bex::base::cstring(_p, static_cast<std::size_t>(close - _p));
    _p = close;
    return true;
  }

  bool readPathList(zarn_string& out, bool noneAllowed) {
    if (!readEquals()) return false;
    if (noneAllowed && static_cast<std::size_t>(_end - _p) >= none_length && *_p == 'n') {
      if (std::memcmp(_p + 1, "one", none_length - 1) != 0) return false;
      _p += none_length;
      out.assign("none", none_length);
      return true;
    }
    bex::base::cstring bracketed;
    if (!readBracketed(bracketed)) return false;
    zarn_string value(bracketed.data(), bracketed.size());
    zarn_xpath_list paths;
    if (!commandOptionsServices().parseXpathList(value, paths)) return false;
    for (const zarn_string& path : paths) {
      if (path.empty() || path.front() != '/') return false;
    }
    out = std::move(value);
    return true;
  }

  bool readProjection() {
    if (_p != _end && *_p == '=') ++_p;
    bex::base::cstring clause;
    const char* const next = commandOptionsServices().findProjectionClause(_p, _end, clause);
    if (next == nullptr || next < _p || next > _end) return false;
    _record.projection.assign(clause.data(), clause.size());
    _p = next;
    return true;
  }

  bool readSelect() {
    bex::base::cstring bracketed;
    if (!readEquals() || !readBracketed(bracketed)) return false;
    _record.select_list = new zarn_select_list();
    const zarn_string inner(bracketed.data() + 1, bracketed.size() - 2);
    return commandOptionsServices().parseSelectList(*_record.select_list, inner);
  }

  // Projection and grouping together shape delivery as an aggregation.
  bool deriveAggregated(std::uint64_t partner) {
    if ((_record.flags & partner) != 0) _record.flags |= options::aggregated | options::shaped_delivery;
    return true;
  }

  options& _record;
  const char* _p;
  const char* const _end;
  std::uint32_t _valuesRead = 0;  // one bit per keyword index whose value this field already gave
};

}  // namespace

bool zarn_command_options::parse(bex::base::cstring field) {
  if (field.empty()) return true;
  text.assign(field.data(), field.size());
  // The reader walks the record's own copy, which stays put while values are stored.
  return options_reader(*this, text.data(), text.data() + text.size()).readField() && _completeParse();
}

bool zarn_command_options::_completeParse() {
  if ((flags & aggregated) == 0 && (flags & top_n_given) != 0 && (flags & skip_n_given) != 0) {
    flags |= paginated | shaped_delivery;
  }
  return true;
}

}  // namespace zarn
