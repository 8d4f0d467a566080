#include "toolkit/util/zarn_string.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using zarn::zarn_string;
using zarn::zarn_string_impl;

constexpr auto npos = zarn_string::npos;

uint64_t refs(const zarn_string& s) { return s.pImpl()->refs(); }
bool usesNullStorage(const zarn_string& s) { return s.pImpl()->isNullInstance(); }
std::string bytes(const zarn_string& s) { return std::string(s.data(), s.size()); }

template <typename Exception, typename Call>
void expectThrowWithText(Call call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected \"" << text << "\"";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), text);
  }
}

TEST(ZarnStringLayout, IsOnePointerOverA24ByteHeader) {
  EXPECT_EQ(sizeof(zarn_string), sizeof(char*));
  const zarn_string s("abc");
  EXPECT_EQ(reinterpret_cast<const char*>(s.pImpl()) + 24, s.c_str());
  EXPECT_EQ(s.pImpl()->_byteCount, 3u);
  EXPECT_EQ(s.c_str()[3], '\0');
}

TEST(ZarnStringConstruction, DefaultSharesTheStaticEmptyBlock) {
  const zarn_string_impl* null = zarn_string_impl::pNullInstance();
  {
    std::vector<zarn_string> many(100);
    for (const auto& s : many) {
      EXPECT_EQ(s.pImpl(), null);
      EXPECT_EQ(s.size(), 0u);
      EXPECT_EQ(s.capacity(), 0u);
      EXPECT_STREQ(s.c_str(), "");
    }
  }
  EXPECT_EQ(null->_byteCount, 0u);
  EXPECT_EQ(null->_capacity, 0u);
  EXPECT_EQ(null->data()[0], '\0');
}

TEST(ZarnStringConstruction, CopiesCharactersIntoExactBlocks) {
  const zarn_string text("hello");
  EXPECT_EQ(bytes(text), "hello");
  EXPECT_EQ(text.capacity(), 6u);
  EXPECT_EQ(refs(text), 1u);

  const zarn_string withNul("a\0b", 3);
  EXPECT_EQ(withNul.size(), 3u);
  EXPECT_EQ(bytes(withNul), std::string("a\0b", 3));
  EXPECT_EQ(withNul.capacity(), 4u);

  const char range[] = "range";
  EXPECT_EQ(bytes(zarn_string(range + 1, range + 4)), "ang");
  EXPECT_EQ(bytes(zarn_string(std::string("std"))), "std");
  EXPECT_EQ(bytes(zarn_string(3, 'x')), "xxx");
  EXPECT_TRUE(zarn_string(static_cast<const char*>(nullptr)).empty());
  EXPECT_EQ(zarn_string("", 0).capacity(), 1u);
}

TEST(ZarnStringConstruction, PositionalFormsClampAndNeverThrow) {
  const zarn_string source("abcdef");
  struct Case {
    std::size_t pos;
    std::size_t n;
    const char* expected;
  };
  for (const Case& c : {Case{0, npos, "abcdef"}, Case{2, npos, "cdef"}, Case{6, npos, ""}, Case{100, npos, ""},
                        Case{1, 3, "bcd"}, Case{4, 100, "ef"}, Case{100, 2, ""}, Case{2, 0, ""}}) {
    const zarn_string piece(source, c.pos, c.n);
    EXPECT_EQ(bytes(piece), c.expected) << c.pos << "," << c.n;
    EXPECT_EQ(piece.capacity(), piece.size() + 1);
  }
  EXPECT_EQ(bytes(zarn_string(source, 3)), "def");
  EXPECT_EQ(bytes(zarn_string(source, 9)), "");
}

TEST(ZarnStringSharing, CopiesShareUntilOneChanges) {
  zarn_string original("shared text");
  zarn_string copy(original);
  EXPECT_EQ(copy.c_str(), original.c_str());
  EXPECT_EQ(refs(original), 2u);

  copy.push_back('!');
  EXPECT_EQ(bytes(original), "shared text");
  EXPECT_EQ(bytes(copy), "shared text!");
  EXPECT_NE(copy.c_str(), original.c_str());
  EXPECT_EQ(refs(original), 1u);
  EXPECT_EQ(refs(copy), 1u);
}

TEST(ZarnStringSharing, AssignmentMovesBetweenBlocks) {
  zarn_string a("first");
  zarn_string b("second");
  const zarn_string keepB(b);
  b = a;
  EXPECT_EQ(b.c_str(), a.c_str());
  EXPECT_EQ(refs(a), 2u);
  EXPECT_EQ(refs(keepB), 1u);
  b = b;  // same block: nothing changes
  EXPECT_EQ(refs(a), 2u);

  zarn_string moved(std::move(b));
  EXPECT_TRUE(usesNullStorage(b));
  EXPECT_EQ(refs(a), 2u);
  moved = zarn_string("other");
  EXPECT_EQ(refs(a), 1u);
}

TEST(ZarnStringSharing, EmptyAppendsLeaveASharedStringShared) {
  zarn_string original("abc");
  zarn_string copy(original);
  copy.append("");
  copy.append(zarn_string());
  copy.append(static_cast<const char*>(nullptr));
  copy.append(0, 'x');
  copy += "";
  EXPECT_EQ(copy.c_str(), original.c_str());
  EXPECT_EQ(refs(original), 2u);

  zarn_string empty;
  empty.append("");
  EXPECT_TRUE(usesNullStorage(empty));
}

TEST(ZarnStringSharing, WritableAccessUnsharesFirst) {
  const zarn_string original("abc");
  zarn_string copy(original);
  copy[0] = 'X';
  copy.back() = 'Z';
  EXPECT_EQ(bytes(original), "abc");
  EXPECT_EQ(bytes(copy), "XbZ");
  EXPECT_EQ(refs(original), 1u);
}

TEST(ZarnStringCapacity, UniqueAppendsDoubleWhenTheRoomRunsOut) {
  // A unique block keeps its room until new length + 1 >= capacity - 1, then gets 2 * (new length + 1) + 1.
  zarn_string s;
  EXPECT_EQ(s.reserve(64)->_capacity, 129u);
  EXPECT_EQ(s.capacity(), 129u);
  std::vector<std::pair<std::size_t, std::size_t>> growth;  // (length before the push, new capacity)
  std::size_t capacity = s.capacity();
  for (std::size_t length = 0; length < 300; ++length) {
    s.push_back('x');
    if (s.capacity() != capacity) growth.emplace_back(length, s.capacity());
    capacity = s.capacity();
  }
  const std::vector<std::pair<std::size_t, std::size_t>> expected{{126, 257}, {254, 513}};
  EXPECT_EQ(growth, expected);
  EXPECT_EQ(s, zarn_string(300, 'x'));
}

TEST(ZarnStringCapacity, ChangeRules) {
  struct Case {
    const char* name;
    zarn_string (*make)();
    std::size_t length;
    std::size_t capacity;
  };
  const Case cases[] = {
      {"push_back on the empty string",
       [] {
         zarn_string s;
         s.push_back('a');
         return s;
       },
       1, 3},
      {"second push_back grows a 3-byte block",
       [] {
         zarn_string s;
         s.push_back('a');
         s.push_back('b');
         return s;
       },
       2, 7},
      {"append to an exact unique block",
       [] {
         zarn_string s("abc");
         s.append("d");
         return s;
       },
       4, 11},
      {"append within the room",
       [] {
         zarn_string s("abc");
         s.append("d");
         s.append("efgh");
         return s;
       },
       8, 11},
      {"100 + 50 to a unique string",
       [] {
         zarn_string s(100, 'a');
         s.append(zarn_string(50, 'b'));
         return s;
       },
       150, 303},
      {"append to a shared string: new length + 2",
       [] {
         static const zarn_string other("hello");
         zarn_string s(other);
         s.append("xy");
         return s;
       },
       7, 9},
      {"clear of a shared string copies it whole",
       [] {
         static const zarn_string other("hello");
         zarn_string s(other);
         s.clear();
         return s;
       },
       0, 6},
      {"clear keeps the capacity",
       [] {
         zarn_string s("abc");
         s.reserve(10);
         s.clear();
         return s;
       },
       0, 21},
      {"reserve below capacity - 1 changes nothing",
       [] {
         zarn_string s("abcdef");
         s.reserve(4);
         return s;
       },
       6, 7},
      {"reserve at capacity - 1 grows",
       [] {
         zarn_string s("abcdef");
         s.reserve(6);
         return s;
       },
       6, 13},
      {"concatenation is exact", [] { return zarn_string("abc") + zarn_string("de"); }, 5, 6},
      {"string + character is exact", [] { return zarn_string("abc") + 'd'; }, 4, 5},
      {"shrink_to_fit",
       [] {
         zarn_string s("abc");
         s.reserve(40);
         s.shrink_to_fit();
         return s;
       },
       3, 4},
      {"resize grows like an append",
       [] {
         zarn_string s("abc");
         s.resize(5, 'z');
         return s;
       },
       5, 13},
  };
  for (const Case& c : cases) {
    const zarn_string s = c.make();
    EXPECT_EQ(s.size(), c.length) << c.name;
    EXPECT_EQ(s.capacity(), c.capacity) << c.name;
    EXPECT_EQ(s.c_str()[s.size()], '\0') << c.name;
  }
}

TEST(ZarnStringCapacity, ClearLeavesTheStaticBlockInPlace) {
  zarn_string s;
  s.clear();
  EXPECT_TRUE(usesNullStorage(s));
}

TEST(ZarnStringCapacity, ReserveLeavesASharedBlockToItsOtherOwners) {
  zarn_string a("abcdef");
  zarn_string b(a);
  b.reserve(2);  // enough room: stays shared
  EXPECT_EQ(b.c_str(), a.c_str());
  b.reserve(100);
  EXPECT_NE(b.c_str(), a.c_str());
  EXPECT_EQ(bytes(b), "abcdef");
  EXPECT_EQ(refs(a), 1u);
}

TEST(ZarnStringChange, EraseByPosition) {
  struct Case {
    std::size_t pos;
    std::size_t n;
    const char* expected;
  };
  for (const Case& c : {Case{1, 2, "adef"}, Case{2, npos, "ab"}, Case{2, 100, "ab"}, Case{0, 0, "abcdef"},
                        Case{0, npos, ""}, Case{5, 1, "abcde"}, Case{6, 1, "abcdef"}, Case{10, 2, "abcdef"}}) {
    zarn_string s("abcdef");
    EXPECT_NO_THROW(s.erase(c.pos, c.n));
    EXPECT_EQ(bytes(s), c.expected) << c.pos << "," << c.n;
  }
}

TEST(ZarnStringChange, EraseByIterators) {
  zarn_string s("abcdef");
  const char* first = s.begin() + 1;
  const char* last = s.begin() + 3;
  const char* next = s.erase(first, last);
  EXPECT_EQ(bytes(s), "adef");
  EXPECT_EQ(*next, 'd');

  zarn_string all("xyz");
  all.erase(all.begin(), all.end());
  EXPECT_EQ(bytes(all), "");

  // Positions taken from a shared block name the same characters of the private copy.
  const zarn_string original("012345");
  zarn_string copy(original);
  copy.erase(copy.begin() + 4, copy.end());
  EXPECT_EQ(bytes(copy), "0123");
  EXPECT_EQ(bytes(original), "012345");

  zarn_string bad("abc");
  const zarn_string other("abc");
  for (const auto& [from, to] : {std::pair{bad.begin() + 2, bad.begin() + 1}, std::pair{bad.begin(), bad.end() + 1},
                                 std::pair{other.begin(), other.end()}}) {
    expectThrowWithText<std::out_of_range>([&, from = from, to = to] { bad.erase(from, to); },
                                           "Invalid iterator range");
    EXPECT_EQ(bytes(bad), "abc");
  }
}

TEST(ZarnStringChange, Replace) {
  struct Case {
    std::size_t pos;
    std::size_t n;
    const char* with;
    const char* expected;
  };
  for (const Case& c : {Case{1, 3, "EY", "hEYo"}, Case{5, 0, "!", "hello!"}, Case{0, 100, "x", "x"},
                        Case{2, 0, "--", "he--llo"}, Case{0, 5, "", ""}, Case{1, 1, "abcdefghij", "habcdefghijllo"}}) {
    zarn_string s("hello");
    const zarn_string copy(s);
    s.replace(c.pos, c.n, zarn_string(c.with));
    EXPECT_EQ(bytes(s), c.expected);
    EXPECT_EQ(bytes(copy), "hello");
  }
  zarn_string s("hello");
  expectThrowWithText<std::out_of_range>([&] { s.replace(6, 1, "x", 1); }, "Position out of range");
  EXPECT_EQ(bytes(s), "hello");
}

TEST(ZarnStringChange, SourcesInsideTheStringSurviveTheChange) {
  zarn_string s("abc");
  s.append(s);
  EXPECT_EQ(bytes(s), "abcabc");
  s.shrink_to_fit();
  s.append(s.c_str() + 1, 2);  // the block moves while the source is read
  EXPECT_EQ(bytes(s), "abcabcbc");
  s.replace(0, 1, s.c_str() + 5, 3);
  EXPECT_EQ(bytes(s), "cbcbcabcbc");
  s.assign(s.c_str() + 8, 2);
  EXPECT_EQ(bytes(s), "bc");
}

TEST(ZarnStringChange, AssignResizeAndPop) {
  zarn_string s("abcdefgh");
  const char* block = s.c_str();
  s = "xyz";  // fits the private block
  EXPECT_EQ(s.c_str(), block);
  EXPECT_EQ(bytes(s), "xyz");
  s = 'q';
  EXPECT_EQ(bytes(s), "q");
  s.assign(4, 'w');
  EXPECT_EQ(bytes(s), "wwww");

  const zarn_string shared(s);
  s.assign("new");
  EXPECT_EQ(bytes(shared), "wwww");
  EXPECT_EQ(bytes(s), "new");

  s.resize(5);
  EXPECT_EQ(bytes(s), std::string("new\0\0", 5));
  s.resize(2);
  EXPECT_EQ(bytes(s), "ne");
  s.pop_back();
  s.pop_back();
  s.pop_back();
  EXPECT_EQ(bytes(s), "");

  s.reserve(10);
  std::memcpy(&s[0], "written", 7);
  s.setLength(7);
  EXPECT_EQ(bytes(s), "written");
  expectThrowWithText<std::out_of_range>([&] { s.setLength(s.capacity()); }, "Length out of range");
}

TEST(ZarnStringChange, ImpossibleLengthsAreRefusedUnchanged) {
  zarn_string s("abc");
  EXPECT_THROW(s.append("x", npos - 1), std::length_error);
  EXPECT_THROW(s.resize(npos), std::length_error);
  EXPECT_THROW(s.reserve(npos / 2), std::length_error);
  EXPECT_EQ(bytes(s), "abc");
}

TEST(ZarnStringDeathTest, OutOfMemoryEndsTheProcess) {
  EXPECT_DEATH(zarn_string_impl::create(0, npos / 2), "allocate failed: out of memory");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers end a failed malloc themselves
  EXPECT_DEATH(zarn_string_impl::create(0, std::size_t{1} << 55), "allocate failed: out of memory");
#endif
}

TEST(ZarnStringRead, AccessorsAndErrors) {
  const zarn_string s("abc");
  EXPECT_EQ(s.front(), 'a');
  EXPECT_EQ(s.back(), 'c');
  EXPECT_EQ(s.at(2), 'c');
  EXPECT_EQ(std::string(s.rbegin(), s.rend()), "cba");
  expectThrowWithText<std::out_of_range>([&] { (void)s.at(3); }, "Position out of range");
  const zarn_string empty;
  EXPECT_EQ(empty.front(), '\0');
  EXPECT_EQ(empty.back(), '\0');
}

TEST(ZarnStringRead, Substr) {
  const zarn_string s("abcdef");
  EXPECT_EQ(bytes(s.substr(1, 2)), "bc");
  EXPECT_EQ(bytes(s.substr(4)), "ef");
  EXPECT_EQ(bytes(s.substr(6)), "");
  EXPECT_EQ(s.substr(1, 2).capacity(), 3u);
  expectThrowWithText<std::out_of_range>([&] { (void)s.substr(7); }, "Position out of range");
}

TEST(ZarnStringRead, Concatenation) {
  const zarn_string a("ab");
  const zarn_string b("cd");
  EXPECT_EQ(bytes(a + b), "abcd");
  EXPECT_EQ(bytes("x" + a), "xab");
  EXPECT_EQ(bytes(a + "y"), "aby");
  EXPECT_EQ(bytes('z' + a), "zab");
  EXPECT_EQ(bytes(a + 'z'), "abz");
  EXPECT_EQ(refs(a + b), 1u);
  EXPECT_EQ(bytes(a), "ab");
  EXPECT_EQ(bytes(b), "cd");
}

TEST(ZarnStringSearch, FindAndItsErrors) {
  const zarn_string abc("abc");
  EXPECT_EQ(abc.find(zarn_string(), 3), npos);
  EXPECT_EQ(abc.find(zarn_string(), 0), 0u);
  EXPECT_EQ(abc.find(zarn_string(), 2), 2u);
  EXPECT_EQ(abc.find(zarn_string("bc")), 1u);
  EXPECT_EQ(abc.find("bc", 2), npos);
  EXPECT_EQ(abc.find("abcd"), npos);
  EXPECT_EQ(abc.find("c", 3), npos);
  EXPECT_EQ(zarn_string("abab").find("ab", 1), 2u);
  EXPECT_EQ(zarn_string("a\0b\0c", 5).find(zarn_string("\0c", 2)), 3u);
  EXPECT_EQ(abc.find('c'), 2u);
  EXPECT_EQ(abc.find('c', 3), npos);
  EXPECT_EQ(abc.find('a', 1), npos);

  expectThrowWithText<std::out_of_range>([&] { (void)abc.find(zarn_string(), 4); }, "2 Position out of range");
  expectThrowWithText<std::out_of_range>([&] { (void)abc.find("a", 4); }, "2 Position out of range");
  expectThrowWithText<std::out_of_range>([&] { (void)abc.find('a', 4); }, "3 Position out of range");
}

TEST(ZarnStringSearch, ReverseFinds) {
  const zarn_string s("abcabc");
  EXPECT_EQ(s.rfind('a'), 3u);
  EXPECT_EQ(s.rfind('a', 2), 0u);
  EXPECT_EQ(s.rfind('z'), npos);
  EXPECT_EQ(zarn_string().rfind('a'), npos);
  EXPECT_EQ(s.rfind("bc"), 4u);
  EXPECT_EQ(s.rfind("bc", 3), 1u);
  EXPECT_EQ(s.rfind("bc", 0), npos);
  EXPECT_EQ(s.rfind(""), 6u);
  EXPECT_EQ(s.rfind("", 2), 2u);
  EXPECT_EQ(zarn_string("ab").rfind("abc"), npos);
  EXPECT_EQ(s.rfind(zarn_string("ca")), 2u);
}

TEST(ZarnStringSearch, CharacterSets) {
  const zarn_string s("hello world");
  EXPECT_EQ(s.find_first_of("ow"), 4u);
  EXPECT_EQ(s.find_first_of("ow", 5), 6u);
  EXPECT_EQ(s.find_first_of("xyz"), npos);
  EXPECT_EQ(s.find_first_of(static_cast<const char*>(nullptr)), npos);
  EXPECT_EQ(s.find_first_of('o'), 4u);
  EXPECT_EQ(s.find_first_of('o', 5), 7u);
  EXPECT_EQ(s.find_first_not_of("hel"), 4u);
  EXPECT_EQ(s.find_first_not_of(""), 0u);
  EXPECT_EQ(s.find_first_not_of(static_cast<const char*>(nullptr)), npos);
  EXPECT_EQ(s.find_first_not_of('h'), 1u);
  EXPECT_EQ(s.find_last_of("lo"), 9u);
  EXPECT_EQ(s.find_last_of(""), npos);
  EXPECT_EQ(zarn_string().find_last_of("a"), npos);
  EXPECT_EQ(s.find_last_of('o'), 7u);
  EXPECT_EQ(s.find_last_not_of("dl"), 8u);
  EXPECT_EQ(s.find_last_not_of(""), npos);
  EXPECT_EQ(s.find_last_not_of('d'), 9u);
  EXPECT_EQ(zarn_string("aaa").find_last_not_of('a'), npos);
  EXPECT_EQ(zarn_string("aaa").find_first_not_of(zarn_string("a")), npos);
}

TEST(ZarnStringSearch, AnEmbeddedNulBelongsToEverySet) {
  const zarn_string s("a\0b", 3);
  for (const char* set : {"xyz", "b", ""}) EXPECT_EQ(s.find_first_of(set), 1u) << set;
  EXPECT_EQ(s.find_first_not_of("a"), 2u);
  EXPECT_EQ(s.find_last_not_of("b"), 0u);
}

TEST(ZarnStringCompare, ByteOrderAndSignedOrder) {
  const zarn_string high("\xC3");
  const zarn_string a("a");
  EXPECT_TRUE(high < a);
  EXPECT_FALSE(a < high);
  EXPECT_TRUE(a > high);
  EXPECT_GT(high.compare(a), 0);
  EXPECT_LT(a.compare(high), 0);

  // The same order past the first 8-byte word.
  const zarn_string longHigh("aaaaaaaaa\xC3");
  const zarn_string longA("aaaaaaaaab");
  EXPECT_TRUE(longHigh < longA);
  EXPECT_GT(longHigh.compare(longA), 0);

  EXPECT_TRUE(zarn_string("ab") < zarn_string("abc"));
  EXPECT_FALSE(zarn_string("abc") < zarn_string("ab"));
  EXPECT_FALSE(zarn_string("ab") < zarn_string("ab"));

  const std::map<zarn_string, int> ordered{{zarn_string("b"), 1}, {high, 2}, {zarn_string("a"), 3}};
  EXPECT_EQ(ordered.begin()->first, high);
}

TEST(ZarnStringCompare, EmbeddedNulsDoNotHideDifferences) {
  const zarn_string x("a\0b", 3);
  const zarn_string y("a\0c", 3);
  EXPECT_LT(x.compare(y), 0);
  EXPECT_NE(x.compare(0, 3, y), 0);
  EXPECT_FALSE(x == y);
  EXPECT_TRUE(x != y);
  EXPECT_TRUE(x < y);
}

TEST(ZarnStringCompare, PositionalCompare) {
  const zarn_string s("hello world");
  EXPECT_EQ(s.compare(6, 5, zarn_string("world")), 0);
  EXPECT_EQ(s.compare(6, npos, zarn_string("world")), 0);
  EXPECT_LT(s.compare(6, 3, zarn_string("world")), 0);
  EXPECT_GT(s.compare(0, 5, zarn_string("hell")), 0);
  EXPECT_LT(s.compare(0, 5, zarn_string("help")), 0);
  EXPECT_EQ(s.compare(11, 5, zarn_string()), 0);
  expectThrowWithText<std::out_of_range>([&] { (void)s.compare(12, 1, zarn_string()); }, "Position out of range");
  EXPECT_EQ(s.compare("hello world"), 0);
  EXPECT_LT(s.compare("hello worlds"), 0);
}

TEST(ZarnStringCompare, EqualityWithTexts) {
  const zarn_string s("abc");
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE("abc" == s);
  EXPECT_TRUE(s != "ab");
  EXPECT_TRUE("abcd" != s);
  EXPECT_FALSE(zarn_string("ab\0", 3) == "ab");
  EXPECT_TRUE(zarn_string() == static_cast<const char*>(nullptr));
  EXPECT_TRUE(zarn_string("x") == zarn_string("x"));
}

TEST(ZarnStringHash, WorksAsAnUnorderedKey) {
  std::unordered_map<zarn_string, int> map;
  map[zarn_string("alpha")] = 1;
  map[zarn_string("a\0b", 3)] = 2;
  EXPECT_EQ(map.at(zarn_string("alpha")), 1);
  EXPECT_EQ(map.at(zarn_string("a\0b", 3)), 2);
  EXPECT_EQ(map.count(zarn_string("a\0c", 3)), 0u);
  EXPECT_EQ(std::hash<zarn_string>()(zarn_string("k")), std::hash<std::string>()(std::string("k")));
}

}  // namespace
