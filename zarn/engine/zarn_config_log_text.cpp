#include "zarn/engine/zarn_config_log_text.h"

#include <string>
#include <string_view>

namespace zarn {

namespace {

constexpr std::string_view mask = "********";

void maskElement(std::string& text, std::string_view element) {
  const std::string open = "<" + std::string(element) + ">";
  const std::string close = "</" + std::string(element) + ">";
  std::size_t from = 0;
  for (;;) {
    const std::size_t begin = text.find(open, from);
    if (begin == std::string::npos) return;
    const std::size_t contents = begin + open.size();
    const std::size_t end = text.find(close, contents);
    if (end == std::string::npos) {
      text.replace(contents, std::string::npos, mask);
      return;
    }
    text.replace(contents, end - contents, mask);
    from = contents + mask.size() + close.size();
  }
}

}  // namespace

zarn_string maskedConfigText(const zarn_string& text) {
  std::string masked(text.data(), text.length());
  maskElement(masked, "Options");
  maskElement(masked, "PrivateKey");
  return zarn_string(masked.data(), masked.size());
}

}  // namespace zarn
