#include "zarn/engine/zarn_config_log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string masked(const std::string& text) {
  const zarn::zarn_string result = zarn::maskedConfigText(zarn::zarn_string(text.data(), text.size()));
  return std::string(result.data(), result.length());
}

TEST(zarn_config_log_text, hides_module_options_and_private_keys_and_keeps_the_rest) {
  struct row {
    std::string text;
    std::string expected;
  };
  const row rows[] = {
      {"<Name>a</Name>", "<Name>a</Name>"},
      {"<Options><Password>s3</Password></Options><Name>a</Name>", "<Options>********</Options><Name>a</Name>"},
      {"<PrivateKey>k1</PrivateKey><X/><PrivateKey>k2</PrivateKey>",
       "<PrivateKey>********</PrivateKey><X/><PrivateKey>********</PrivateKey>"},
      {"<PrivateKey>unclosed secret", "<PrivateKey>********"},
  };
  for (const row& r : rows) EXPECT_EQ(masked(r.text), r.expected) << r.text;
}

}  // namespace
