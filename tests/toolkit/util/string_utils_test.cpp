#include "toolkit/util/string_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bex::base::cstring;
using zarn::zarn_string;
namespace su = bex::string_utils;

TEST(StringUtilsIsRegex, ExactlyTheFourteenCharacters) {
  const std::string regexCharacters = "$()*+.?[]\\^{}|";
  int marked = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool expected = c != '\0' && regexCharacters.find(c) != std::string::npos;
    marked += bex::_bex_string_utils::lookup_tables<0>::lookup_regex[byte];
    EXPECT_EQ(su::isRegex(&c, 1), expected) << byte;
  }
  EXPECT_EQ(marked, 14);

  EXPECT_TRUE(su::isRegex(zarn_string("orders/.*")));
  EXPECT_FALSE(su::isRegex(zarn_string("orders/fills")));
  EXPECT_TRUE(su::isRegex(zarn_string("a\0|", 3)));
  EXPECT_FALSE(su::isRegex(cstring("a|b", 1)));
  EXPECT_FALSE(su::isRegex(zarn_string()));
}

TEST(StringUtilsIsTrue, FourCharactersStartingWithLowerT) {
  struct Case {
    const char* text;
    bool otherwise;
    bool expected;
  };
  for (const Case& c : {Case{"true", false, true}, Case{"TRUE", false, false}, Case{"TRUE", true, true},
                        Case{"t123", false, true}, Case{"false", true, true}, Case{"false", false, false},
                        Case{"tru", false, false}, Case{"trues", false, false}, Case{"", true, true}}) {
    EXPECT_EQ(su::isTrue(zarn_string(c.text), c.otherwise), c.expected) << c.text;
    EXPECT_EQ(su::isTrue(cstring(c.text), c.otherwise), c.expected) << c.text;
  }
}

TEST(StringUtilsConvertInt, WritesDigitsAndCountsThem) {
  char buffer[20];
  EXPECT_EQ(su::convertInt(buffer, 0), 1u);
  EXPECT_EQ(std::string(buffer, 1), "0");
  EXPECT_EQ(su::convertInt(buffer, 18446744073709551615ULL), 20u);
  EXPECT_EQ(std::string(buffer, 20), "18446744073709551615");
}

TEST(StringUtilsStrerror, SystemTextsCutToTheBuffer) {
  char buffer[64];
  EXPECT_EQ(su::strerror(buffer, sizeof buffer, ENOENT), std::strlen("No such file or directory"));
  EXPECT_STREQ(buffer, "No such file or directory");

  EXPECT_EQ(su::strerror(buffer, 5, ENOENT), 4u);
  EXPECT_STREQ(buffer, "No s");
  EXPECT_EQ(su::strerror(buffer, 1, ENOENT), 0u);
  EXPECT_STREQ(buffer, "");

  EXPECT_EQ(su::strerror(nullptr, 10, ENOENT), 0u);
  buffer[0] = 'x';
  EXPECT_EQ(su::strerror(buffer, 0, ENOENT), 0u);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(StringUtilsStrerror, UnknownNumbers) {
  char buffer[64];
  for (const int unknown : {12345, -1}) {
    EXPECT_EQ(su::strerror(buffer, sizeof buffer, unknown), 13u);
    EXPECT_STREQ(buffer, "unknown error");
    EXPECT_EQ(su::strerror(buffer, 14, unknown), 13u);
    EXPECT_STREQ(buffer, "unknown error");
  }
  // Too small for "unknown error" and its NUL: the system's text, cut.
  EXPECT_EQ(su::strerror(buffer, 13, 12345), 12u);
  EXPECT_EQ(std::strlen(buffer), 12u);
}

TEST(StringUtilsCase, EveryByteOfAPrivateCopy) {
  const zarn_string original("Mixed\0Case\xC3", 11);
  const zarn_string upper = su::toUpper(original);
  const zarn_string lower = su::toLower(original);
  EXPECT_EQ(std::string(upper.data(), upper.size()), std::string("MIXED\0CASE\xC3", 11));
  EXPECT_EQ(std::string(lower.data(), lower.size()), std::string("mixed\0case\xC3", 11));
  EXPECT_EQ(std::string(original.data(), original.size()), std::string("Mixed\0Case\xC3", 11));
  EXPECT_EQ(original.pImpl()->refs(), 1u);
  EXPECT_TRUE(su::toUpper(zarn_string()).empty());
}

std::vector<std::string> texts(const std::vector<zarn_string>& pieces) {
  std::vector<std::string> result;
  for (const auto& piece : pieces) result.emplace_back(piece.data(), piece.size());
  return result;
}

std::vector<std::string> texts(const std::vector<cstring>& pieces) {
  std::vector<std::string> result;
  for (const auto& piece : pieces) result.emplace_back(piece.data(), piece.size());
  return result;
}

TEST(StringUtilsTokenize, StringsSkipEmptyPieces) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {{"a,b", {"a", "b"}},
                        {",a,,b,", {"a", "b"}},
                        {"a,b,", {"a", "b"}},
                        {"", {}},
                        {",,,", {}},
                        {"single", {"single"}},
                        {std::string("a,b\0,c", 6), {"a", "b"}}};
  for (const Case& c : cases) {
    std::vector<zarn_string> pieces{zarn_string("kept")};
    EXPECT_EQ(su::tokenize(zarn_string(c.text.data(), c.text.size()), pieces, ','), c.pieces.size()) << c.text;
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(texts(pieces), expected) << c.text;
  }
}

TEST(StringUtilsTokenize, ViewsKeepEmptyPiecesButATrailingOne) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {{",a,,b,", {"", "a", "", "b"}}, {"a,b", {"a", "b"}}, {"", {}}, {",", {""}},
                        {"whole", {"whole"}},           {"a,,", {"a", ""}}};
  for (const Case& c : cases) {
    std::vector<cstring> pieces;
    const cstring text(c.text);
    EXPECT_EQ(su::tokenize(text, pieces, ','), c.pieces.size()) << c.text;
    EXPECT_EQ(texts(pieces), c.pieces) << c.text;
    for (const cstring& piece : pieces) {
      EXPECT_GE(piece.data(), text.data());
      EXPECT_LE(piece.data() + piece.size(), text.data() + text.size());
    }
  }
}

}  // namespace
