#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "toolkit/util/zarn_string.h"

namespace {

using zarn::zarn_string;

std::string bytes(const zarn_string& s) { return std::string(s.data(), s.size()); }

TEST(ZarnStringOutput, StopsAtTheFirstNul) {
  const zarn_string s("a\0b", 3);
  std::ostringstream out;
  out << s << '|' << zarn_string("tail");
  EXPECT_EQ(out.str(), "a|tail");
  EXPECT_EQ(s.size(), 3u);
}

TEST(ZarnStringWordInput, Cases) {
  struct Case {
    const char* input;
    const char* word;
    bool failed;       // stream state after the read
    const char* rest;  // what is left to read when not failed
  };
  for (const Case& c : {Case{"  word", "word", true, ""}, Case{"word more", "word", false, " more"},
                        Case{"\t\n x\ty", "x", false, "\ty"}, Case{"   ", "", true, ""}, Case{"", "", true, ""}}) {
    std::istringstream in(c.input);
    in.width(2);  // the width setting is not used
    zarn_string s("previous");
    in >> s;
    EXPECT_EQ(bytes(s), c.word) << c.input;
    EXPECT_EQ(in.fail(), c.failed) << c.input;
    if (!c.failed) {
      std::string rest;
      std::getline(in, rest, '\0');
      EXPECT_EQ(rest, c.rest) << c.input;
    }
  }
}

TEST(ZarnStringWordInput, ClearsAStringOnlyThroughItsOwnCopy) {
  const zarn_string original("keep");
  zarn_string s(original);
  std::istringstream in("new");
  in >> s;
  EXPECT_EQ(bytes(s), "new");
  EXPECT_EQ(bytes(original), "keep");
}

TEST(ZarnStringLineInput, LinesOfAnyLength) {
  for (const std::size_t length : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 10000u}) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
    for (const bool delimited : {true, false}) {
      std::istringstream in(delimited ? line + "\nnext" : line);
      zarn_string s;
      zarn::getline(in, s, '\n');
      EXPECT_EQ(bytes(s), line) << length << (delimited ? " delimited" : " at end of input");
      EXPECT_EQ(s.c_str()[s.size()], '\0');
      EXPECT_LT(s.size(), s.capacity());
      if (delimited) {
        EXPECT_FALSE(in.fail()) << length;
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "next");
      } else {
        EXPECT_TRUE(in.eof()) << length;
      }
    }
  }
}

TEST(ZarnStringLineInput, CapacityDoublesPieceByPiece) {
  struct Case {
    std::size_t length;
    std::size_t capacity;
  };
  // Pieces of 15, 16, 32, 64, ... characters; each filled piece doubles the target and reserves it.
  for (const Case& c :
       {Case{10, 33}, Case{15, 33}, Case{16, 65}, Case{31, 65}, Case{32, 129}, Case{100, 257}, Case{200, 513}}) {
    std::istringstream in(std::string(c.length, 'x') + ";");
    zarn_string s;
    zarn::getline(in, s, ';');
    EXPECT_EQ(s.size(), c.length);
    EXPECT_EQ(s.capacity(), c.capacity) << c.length;
  }
}

TEST(ZarnStringLineInput, ReusesAPrivateBlockAndCopiesASharedOne) {
  zarn_string s;
  s.reserve(50);
  const char* block = s.c_str();
  std::istringstream in("one,two");
  zarn::getline(in, s, ',');
  EXPECT_EQ(s.c_str(), block);
  EXPECT_EQ(bytes(s), "one");

  const zarn_string shared(s);
  zarn::getline(in, s, ',');
  EXPECT_EQ(bytes(s), "two");
  EXPECT_EQ(bytes(shared), "one");

  zarn::getline(in, s, ',');  // nothing left
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(bytes(s), "");
}

TEST(ZarnStringLineInput, EmptyLinesAndEmbeddedNuls) {
  std::istringstream in(std::string("\n\nx\0y\n", 6));
  zarn_string s("old");
  zarn::getline(in, s);
  EXPECT_EQ(bytes(s), "");
  zarn::getline(in, s);
  EXPECT_EQ(bytes(s), "");
  zarn::getline(in, s);
  EXPECT_EQ(bytes(s), std::string("x\0y", 3));
}

TEST(ZarnStringStoull, Conversions) {
  std::size_t idx = 99;
  EXPECT_EQ(zarn::stoull(zarn_string("42x"), &idx, 10), 42u);
  EXPECT_EQ(idx, 2u);
  EXPECT_EQ(zarn::stoull(zarn_string("  ff"), &idx, 16), 255u);
  EXPECT_EQ(idx, 4u);
  EXPECT_EQ(zarn::stoull(zarn_string("0x10"), nullptr, 0), 16u);
  EXPECT_EQ(zarn::stoull(zarn_string("99999999999999999999999")), 18446744073709551615ULL);
  EXPECT_EQ(zarn::stoull(zarn_string("18446744073709551615")), 18446744073709551615ULL);

  for (const char* bad : {"", "x1", " ", "-"}) {
    idx = 99;
    try {
      zarn::stoull(zarn_string(bad), &idx, 10);
      ADD_FAILURE() << "no exception for \"" << bad << "\"";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Invalid conversion to unsigned long long");
      EXPECT_EQ(idx, 0u);
    }
  }
}

}  // namespace
