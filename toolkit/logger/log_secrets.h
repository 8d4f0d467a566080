#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/log_stream_buffer.h"

// Secrets never reach a log line. A few catalogue messages carry text that
// may hold one: a client's command frame (a logon carries its password), an
// environment value expanded into the configuration, the configuration
// itself. The logger masks those messages' texts on the calling thread,
// before they are queued, so every call site is covered; the rules are also
// here for code that writes the same texts elsewhere.
namespace bex::log_secrets {

// What a secret reads as once masked, whatever its length.
inline constexpr char mask_text[] = "********";

namespace _log_secrets_detail {

constexpr std::uint32_t key(std::uint8_t category, std::uint16_t number) { return category * 65536u + number; }

}  // namespace _log_secrets_detail

// True for the messages whose text may carry a secret: the command frames of
// 02-0043, 02-0044, 12-0000, 12-0010, 12-1010, 17-0003 and 17-1010, the
// environment value of 00-0036 and the configuration of 00-0030.
constexpr bool carriesSecrets(const error_id& id) noexcept {
  using _log_secrets_detail::key;
  switch (id.hash()) {
    case key(0x00, 30):
    case key(0x00, 36):
    case key(0x02, 43):
    case key(0x02, 44):
    case key(0x12, 0):
    case key(0x12, 10):
    case key(0x12, 1010):
    case key(0x17, 3):
    case key(0x17, 1010):
      return true;
    default:
      return false;
  }
}

// Masks, by the rule of the message's identifier, the secrets in `text`, the
// text of that message; the text of any other message is left as it is.
void maskSecrets(const error_id& id, log_stream_buffer& text);

// The rules. Each appends `length` bytes of `text` to `out`, with every
// secret it finds replaced by mask_text.
//
// Password fields of a command frame, in any client protocol's form: the
// value of the JSON header key "pw" (a string, or a bare value up to the next
// ',', '}' or blank), the content of the XML element <PW>, and the value of
// the tag 20038 up to the next control character (the field separators).
void maskCommandFrame(const char* text, std::size_t length, log_stream_buffer& out);

// The text and attribute values of XML elements and attributes with a
// credential's name: one containing, in any case, "password", "passwd",
// "passphrase", "pwd", "secret", "token", "credential", "apikey", "api_key",
// "privatekey" or "private_key". An element's whole content up to its end
// tag is masked, CDATA included.
void maskConfiguration(const char* text, std::size_t length, log_stream_buffer& out);

// The value in the text of 00-0036, an environment variable expanded into the
// configuration: everything between "with value '" and the last "'" becomes
// "<N characters>", its length, since nothing tells a secret from other
// text. The values of the variables the server sets itself (ZARN_CONFIG_PATH,
// ZARN_CONFIG_DIRECTORY, ZARN_VERSION) are kept.
void maskEnvironmentValue(const char* text, std::size_t length, log_stream_buffer& out);

}  // namespace bex::log_secrets
