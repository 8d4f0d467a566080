#include "toolkit/util/escape.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>

namespace {

using zarn::zarn_string;

std::string bytes(const zarn_string& s) { return std::string(s.data(), s.length()); }

template <typename Marker>
std::string escaped(const std::string& input) {
  const zarn_string text(input.data(), input.size());
  bex::string_ostr_stream out(8);
  out << Marker(text);
  return bytes(out.asString());
}

TEST(EscapeJson, ShortEscapesAndPassThrough) {
  EXPECT_EQ(escaped<zarn::escape_json>(""), "");
  EXPECT_EQ(escaped<zarn::escape_json>("a\"\\\nb"), "a\\\"\\\\\\nb");
  EXPECT_EQ(escaped<zarn::escape_json>("\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
  EXPECT_EQ(escaped<zarn::escape_json>("/"), "/");
  EXPECT_EQ(escaped<zarn::escape_json>("\x7f"), "\x7f");
  EXPECT_EQ(escaped<zarn::escape_json>("\xc3\xa9"), "\xc3\xa9");
}

TEST(EscapeJson, OtherControlBytesBecomeUnicodeEscapes) {
  EXPECT_EQ(escaped<zarn::escape_json>("\x01"), "\\u0001");
  EXPECT_EQ(escaped<zarn::escape_json>(std::string("a\0b", 3)), "a\\u0000b");
  EXPECT_EQ(escaped<zarn::escape_json>("\x1f\x0b"), "\\u001f\\u000b");
  EXPECT_EQ(escaped<zarn::ostr_escaping::json>("\x01\"x"), "\\u0001\\\"x");
}

// Every byte, escaped and quoted, must be a JSON string that reads back as the same byte.
TEST(EscapeJson, EveryByteGivesValidJsonThatRoundTrips) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    all += one;
    if (byte >= 0x80) continue;  // a lone high byte is not UTF-8; checked in sequences below
    rapidjson::Document document;
    const std::string json = "\"" + escaped<zarn::escape_json>(one) + "\"";
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
    ASSERT_FALSE(document.HasParseError()) << "byte " << byte;
    ASSERT_TRUE(document.IsString());
    ASSERT_EQ(std::string(document.GetString(), document.GetStringLength()), one) << "byte " << byte;
  }
  // The high bytes pass through unchanged, so they round-trip without encoding validation.
  const std::string json = "\"" + escaped<zarn::escape_json>(all) + "\"";
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  ASSERT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError());
  EXPECT_EQ(std::string(document.GetString(), document.GetStringLength()), all);

  const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \x01\x7f";
  const std::string utf8Json = "\"" + escaped<zarn::escape_json>(utf8) + "\"";
  rapidjson::Document strict;
  strict.Parse<rapidjson::kParseValidateEncodingFlag>(utf8Json.c_str(), utf8Json.size());
  ASSERT_FALSE(strict.HasParseError());
  EXPECT_EQ(std::string(strict.GetString(), strict.GetStringLength()), utf8);
}

TEST(EscapeSgml, FullTable) {
  EXPECT_EQ(escaped<zarn::escape_sgml>(""), "");
  EXPECT_EQ(escaped<zarn::escape_sgml>("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  EXPECT_EQ(escaped<zarn::escape_sgml>("\"x>"), "&quot;x&gt;");
  EXPECT_EQ(escaped<zarn::escape_sgml>("\xc3\xa9"), "&#x00c3;&#x00a9;");
  EXPECT_EQ(escaped<zarn::escape_sgml>("\t\n\x7f"), "   ");
  EXPECT_EQ(escaped<zarn::escape_sgml>(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(escaped<zarn::escape_sgml>("\xff"), "&#x00ff;");
}

TEST(EscapeSgml, OutputIsPrintableAscii) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  for (const char c : escaped<zarn::escape_sgml>(all)) {
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(c);
  }
}

TEST(EscapeSgml, MarkupOnlyPassesEverythingElse) {
  EXPECT_EQ(escaped<zarn::ostr_escaping::sgml>("\t"), "\t");
  EXPECT_EQ(escaped<zarn::ostr_escaping::sgml>("\xc3"), "\xc3");
  EXPECT_EQ(escaped<zarn::ostr_escaping::sgml>("<a href='x'>&\"</a>"),
            "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");
}

TEST(EscapeSgml, LogStreamGetsTheSameText) {
  const zarn_string text("<\xc3\xa9>\n");
  bex::log_stream log;
  log << "x=" << zarn::escape_sgml(text) << "!";
  const auto& buffer = log.buffer();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length()), "x=&lt;&#x00c3;&#x00a9;&gt; !");
}

TEST(Escape, ReturnsTheStreamForChaining) {
  const zarn_string text("\"");
  bex::string_ostr_stream out(8);
  out << '[' << zarn::escape_json(text) << ',' << zarn::escape_sgml(text) << ']';
  EXPECT_EQ(bytes(out.asString()), "[\\\",&quot;]");
}

}  // namespace
