#include "toolkit/util/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string text(const zarn::zarn_string& s) { return std::string(s.c_str(), s.size()); }

std::string md5Of(const std::string& input) { return text(zarn::md5::compute(input.data(), input.size())); }

struct vector_case {
  std::string input;
  const char* digest;
};

// The test suite of RFC 1321, then lengths around the padding boundaries (55/56 bytes leave or lack room for
// the length in the last block) and a long input whose byte count crosses the 29-bit low counter word.
TEST(zarn_md5, matches_reference_digests) {
  const std::vector<vector_case> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5Of(c.input), c.digest) << "input length " << c.input.size();
  }
}

TEST(zarn_md5, piecewise_updates_equal_one_update) {
  std::string input(1000, '\0');
  for (std::size_t k = 0; k < input.size(); ++k) {
    input[k] = static_cast<char>((k * 7 + 3) & 0xff);
  }
  const char* expected = "10046f077f2082ac19676b8079f1cb1a";
  ASSERT_EQ(md5Of(input), expected);

  for (std::size_t piece : {1, 63, 64, 65}) {
    zarn::zarn_md5::context ctx;
    zarn::zarn_md5 hasher(&ctx);
    for (std::size_t at = 0; at < input.size(); at += piece) {
      hasher.update(input.data() + at, std::min(piece, input.size() - at));
    }
    EXPECT_EQ(text(hasher.final()), expected) << "pieces of " << piece;
  }
}

TEST(zarn_md5, digest_writes_at_most_32_characters) {
  const char* full = "900150983cd24fb0d6963f7d28e17f72";
  struct limit_case {
    unsigned long size;
    unsigned long written;
  };
  for (const auto& c : {limit_case{0, 0}, limit_case{6, 6}, limit_case{31, 31}, limit_case{40, 32}}) {
    char out[48];
    std::memset(out, '#', sizeof(out));
    zarn::zarn_md5::context ctx;
    zarn::zarn_md5 hasher(&ctx);
    hasher.update("abc", 3);
    ASSERT_EQ(hasher.digest(out, c.size), c.written);
    EXPECT_EQ(std::string(out, c.written), std::string(full, c.written));
    EXPECT_EQ(out[c.written], '#') << "wrote past the answered count for size " << c.size;
  }
}

TEST(zarn_md5, finishing_zeroes_the_context) {
  zarn::zarn_md5::context ctx;
  zarn::zarn_md5 hasher(&ctx);
  hasher.update("secret", 6);
  hasher.final();
  const zarn::zarn_md5::context zero{};
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof(ctx)), 0);
}

}  // namespace
