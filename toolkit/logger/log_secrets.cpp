#include "toolkit/logger/log_secrets.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/errors/errors.h"

namespace bex::log_secrets {

namespace {

using _log_secrets_detail::key;

constexpr std::size_t not_found = std::string_view::npos;

// The variables the server sets itself before it expands the configuration; their values are no secret.
bool isReservedVariable(std::string_view name) {
  return name == "ZARN_CONFIG_PATH" || name == "ZARN_CONFIG_DIRECTORY" || name == "ZARN_VERSION";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Read access to a text being searched for secrets.
class scanner {
 public:
  scanner(const char* text, std::size_t length) : _text(text, length) {}

  std::size_t length() const { return _text.size(); }
  char at(std::size_t position) const { return _text[position]; }
  bool startsWith(std::size_t position, std::string_view prefix) const {
    return _text.substr(position, prefix.size()) == prefix;
  }
  std::string_view slice(std::size_t begin, std::size_t end) const { return _text.substr(begin, end - begin); }
  std::size_t find(std::string_view what, std::size_t from) const { return _text.find(what, from); }
  // The first position at or after `from` whose byte satisfies `stop`, or the end.
  template <class Stop>
  std::size_t findIf(std::size_t from, Stop stop) const {
    while (from < _text.size() && !stop(_text[from])) ++from;
    return from;
  }
  std::size_t skipBlanks(std::size_t from) const {
    return findIf(from, [](char c) { return !isBlank(c); });
  }

 private:
  std::string_view _text;
};

// Copies the text to `out`, replacing the ranges that a rule marks by the mask.
class masked_copy {
 public:
  masked_copy(const char* text, std::size_t length, log_stream_buffer& out) : _text(text), _length(length), _out(out) {
    _out.reserve(_out.length() + length + sizeof mask_text);
  }
  masked_copy(const masked_copy&) = delete;
  masked_copy& operator=(const masked_copy&) = delete;
  ~masked_copy() { _out.append(_text + _copied, _length - _copied); }

  // Masks [begin, end); ranges come in ascending order and do not overlap.
  void mask(std::size_t begin, std::size_t end) { replace(begin, end, std::string_view(mask_text)); }
  // Puts `replacement` in place of [begin, end), under the same rule.
  void replace(std::size_t begin, std::size_t end, std::string_view replacement) {
    _out.append(_text + _copied, begin - _copied);
    _out.append(replacement.data(), replacement.size());
    _copied = end;
  }

 private:
  const char* _text;
  std::size_t _length;
  log_stream_buffer& _out;
  std::size_t _copied = 0;
};

// The end of a JSON value that starts at `start`: past the closing quote of a
// string (escapes skipped), else at the next ',', '}' or blank.
std::size_t jsonValueEnd(const scanner& text, std::size_t start, bool& quoted) {
  quoted = start < text.length() && text.at(start) == '"';
  if (!quoted) return text.findIf(start, [](char c) { return c == ',' || c == '}' || isBlank(c); });
  std::size_t position = start + 1;
  while (position < text.length() && text.at(position) != '"') position += text.at(position) == '\\' ? 2 : 1;
  return position < text.length() ? position : text.length();
}

// At a JSON key "pw": masks its value and returns the position after it; else
// returns `position` unchanged.
std::size_t maskJsonPassword(const scanner& text, std::size_t position, masked_copy& copy) {
  constexpr std::string_view key_text = "\"pw\"";
  if (!text.startsWith(position, key_text)) return position;
  std::size_t colon = text.skipBlanks(position + key_text.size());
  if (colon >= text.length() || text.at(colon) != ':') return position;
  const std::size_t start = text.skipBlanks(colon + 1);
  bool quoted = false;
  const std::size_t end = jsonValueEnd(text, start, quoted);
  // A string keeps its quotes around the mask.
  copy.mask(quoted ? start + 1 : start, end);
  return end;
}

std::size_t maskXmlPassword(const scanner& text, std::size_t position, masked_copy& copy) {
  constexpr std::string_view open = "<PW>";
  if (!text.startsWith(position, open)) return position;
  const std::size_t start = position + open.size();
  const std::size_t close = text.find("</PW>", start);
  const std::size_t end = close == not_found ? text.length() : close;
  copy.mask(start, end);
  return end;
}

std::size_t maskTaggedPassword(const scanner& text, std::size_t position, masked_copy& copy) {
  constexpr std::string_view tag = "20038=";
  if (!text.startsWith(position, tag)) return position;
  // Part of a longer number is another tag.
  if (position > 0 && std::isdigit(static_cast<unsigned char>(text.at(position - 1))) != 0) return position;
  const std::size_t start = position + tag.size();
  const std::size_t end = text.findIf(start, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  copy.mask(start, end);
  return end;
}

bool isCredentialName(std::string_view name) {
  static constexpr std::string_view words[] = {"password", "passwd",     "passphrase", "pwd",
                                               "secret",   "token",      "credential", "apikey",
                                               "api_key",  "privatekey", "private_key"};
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view word : words) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

bool isNameEnd(char c) { return isBlank(c) || c == '/' || c == '>' || c == '='; }

// Within a start tag, from `position` up to its '>': masks credential-named
// attribute values. Returns the position of the '>' (or the end) and whether
// the tag closes itself.
std::size_t maskAttributes(const scanner& text, std::size_t position, masked_copy& copy, bool& selfClosing) {
  selfClosing = false;
  for (;;) {
    position = text.skipBlanks(position);
    if (position >= text.length() || text.at(position) == '>') return position;
    if (text.at(position) == '/') {
      selfClosing = position + 1 < text.length() && text.at(position + 1) == '>';
      ++position;
      continue;
    }
    const std::size_t nameStart = position;
    position = text.findIf(position, isNameEnd);
    const std::string_view name = text.slice(nameStart, position);
    position = text.skipBlanks(position);
    if (position >= text.length() || text.at(position) != '=') continue;
    position = text.skipBlanks(position + 1);
    if (position >= text.length()) return position;
    const char quote = text.at(position);
    if (quote != '"' && quote != '\'') continue;
    const std::size_t valueStart = position + 1;
    const std::size_t valueEnd = text.findIf(valueStart, [quote](char c) { return c == quote; });
    if (isCredentialName(name)) copy.mask(valueStart, valueEnd);
    position = valueEnd + 1;
  }
}

// At a start tag: masks credential-named attributes and, for a credential-named
// element, its content up to the end tag. Returns where scanning goes on.
std::size_t maskElement(const scanner& text, std::size_t position, masked_copy& copy) {
  const std::size_t nameStart = position + 1;
  if (nameStart >= text.length() || text.at(nameStart) == '/' || text.at(nameStart) == '!' ||
      text.at(nameStart) == '?') {
    return nameStart;
  }
  const std::size_t nameEnd = text.findIf(nameStart, isNameEnd);
  const std::string_view name = text.slice(nameStart, nameEnd);
  bool selfClosing = false;
  const std::size_t tagEnd = maskAttributes(text, nameEnd, copy, selfClosing);
  if (tagEnd >= text.length() || selfClosing || !isCredentialName(name)) return tagEnd;
  std::string endTag("</");
  endTag.append(name);
  const std::size_t close = text.find(endTag, tagEnd + 1);
  const std::size_t end = close == not_found ? text.length() : close;
  copy.mask(tagEnd + 1, end);
  return end;
}

}  // namespace

void maskCommandFrame(const char* text, std::size_t length, log_stream_buffer& out) {
  const scanner frame(text, length);
  masked_copy copy(text, length, out);
  std::size_t position = 0;
  while (position < length) {
    std::size_t next = maskJsonPassword(frame, position, copy);
    if (next == position) next = maskXmlPassword(frame, position, copy);
    if (next == position) next = maskTaggedPassword(frame, position, copy);
    position = next == position ? position + 1 : next;
  }
}

void maskConfiguration(const char* text, std::size_t length, log_stream_buffer& out) {
  const scanner document(text, length);
  masked_copy copy(text, length, out);
  std::size_t position = document.find("<", 0);
  while (position != not_found && position < length) {
    const std::size_t next = maskElement(document, position, copy);
    position = document.find("<", next);
  }
}

void maskEnvironmentValue(const char* text, std::size_t length, log_stream_buffer& out) {
  const scanner message(text, length);
  masked_copy copy(text, length, out);
  const std::string& lead = errors::E000036.piece(0);
  const std::string& before = errors::E000036.piece(1);
  const std::string& after = errors::E000036.piece(2);
  const std::size_t found = message.find(before, 0);
  if (found == not_found) return;
  if (message.startsWith(0, lead) && found >= lead.size() && isReservedVariable(message.slice(lead.size(), found))) {
    return;
  }
  const std::size_t start = found + before.size();
  const std::size_t close = std::string_view(text, length).rfind(after);
  const std::size_t end = close == not_found || close < start ? length : close;
  const std::size_t count = end - start;
  copy.replace(start, end, "<" + std::to_string(count) + (count == 1 ? " character>" : " characters>"));
}

void maskSecrets(const error_id& id, log_stream_buffer& text) {
  if (!carriesSecrets(id)) return;
  const char* original = reinterpret_cast<const char*>(text.data());
  log_stream_buffer masked;
  switch (id.hash()) {
    case key(0x00, 30):
      maskConfiguration(original, text.length(), masked);
      break;
    case key(0x00, 36):
      maskEnvironmentValue(original, text.length(), masked);
      break;
    default:
      maskCommandFrame(original, text.length(), masked);
      break;
  }
  text = std::move(masked);
}

}  // namespace bex::log_secrets
