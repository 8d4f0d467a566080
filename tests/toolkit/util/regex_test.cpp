#include "toolkit/util/regex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/regex_context.h"

namespace {

bool compile(bex::regex& r, const std::string& pattern) { return r._init(pattern.data(), pattern.size()); }

bool matches(const bex::regex& r, const std::string& subject) { return r.match(subject.data(), subject.size()); }

// Runs `body` on a new thread with a stack of `stackByteCount` bytes and waits for it.
void runOnThread(std::size_t stackByteCount, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackByteCount), 0);
  pthread_t thread;
  auto entry = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

std::uintptr_t stackLowAddress() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  void* low = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<std::uintptr_t>(low);
}

// Calls `body` once at most `byteCount` bytes of the calling thread's stack are left.
__attribute__((noinline)) void withStackLeft(std::uintptr_t byteCount, const std::function<void()>& body) {
  volatile char frame[512];
  frame[0] = 0;
  const auto position = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (position - stackLowAddress() <= byteCount) {
    body();
  } else {
    withStackLeft(byteCount, body);
  }
  frame[1] = frame[0];
}

TEST(RegexSuffix, IsTheLiteralRunBeforeTheFinalDollarWhenTheScanCanProveIt) {
  const struct {
    const char* pattern;
    const char* suffix;
  } cases[] = {
      {"^orders/.*/fills$", "/fills"},
      {"x\\dabc$", "abc"},
      {"^a.*/b$", "/b"},
      {"a\\sfills$", "fills"},     // \s is a class, not the letter s
      {"a\\\\sfills$", "sfills"},  // an escaped backslash leaves the s literal
      {"[^/]+_x1$", "_x1"},
      {"fills$", ""},  // the run reaches the start
      {"b$", ""},
      {"a|b$", ""},            // alternation
      {"a\\.b$", ""},          // escape of a punctuation character
      {"(a)\\1b$", ""},        // back-reference
      {"ab+$", ""},            // quantifier right before the end
      {"a$b$", ""},            // an earlier dollar
      {"ab\\$", ""},           // escaped final dollar
      {"^x/(?i)fills$", ""},   // inline setting may switch on caseless matching
      {"(*CR)^x/fills$", ""},  // a newline convention changes what $ accepts
      {"^x/fills", ""},
  };
  for (const auto& c : cases) {
    bex::regex r;
    ASSERT_TRUE(compile(r, c.pattern)) << c.pattern;
    EXPECT_STREQ(r.suffix(), c.suffix) << c.pattern;
    EXPECT_EQ(r.suffixLength(), std::strlen(c.suffix)) << c.pattern;
  }
}

TEST(RegexSuffix, LongSuffixIsKeptOutsideTheObject) {
  bex::regex r;
  const std::string longSuffix = "/abcdefghijklmnopqrstuvwxyz0123456789";
  ASSERT_TRUE(compile(r, "^x.*" + longSuffix + "$"));
  EXPECT_EQ(r.suffix(), longSuffix);
  EXPECT_TRUE(matches(r, "x/y" + longSuffix));
  EXPECT_FALSE(matches(r, "x/y" + longSuffix + "z"));
}

TEST(RegexMatch, SuffixCheckRejectsWithResultMinusOne) {
  bex::regex r;
  ASSERT_TRUE(compile(r, "^a.*/b$"));
  int result = 12345;
  EXPECT_FALSE(r.match("a/x/bc", 6, result));
  EXPECT_EQ(result, -1);
  result = 12345;
  EXPECT_TRUE(r.match("a/x/b", 5, result));
  EXPECT_EQ(result, 1);  // one pair: the whole match
}

TEST(RegexMatch, SubjectNoLongerThanTheSuffixGoesToPcre) {
  bex::regex r;
  ASSERT_TRUE(compile(r, ".*/b$"));
  EXPECT_TRUE(matches(r, "/b"));
  EXPECT_FALSE(matches(r, "b"));
  bex::regex plain;
  ASSERT_TRUE(compile(plain, "b$"));
  EXPECT_TRUE(matches(plain, "ab"));
  EXPECT_FALSE(matches(plain, "ba"));
}

TEST(RegexMatch, SuffixCheckNeverChangesAResult) {
  bex::regex escaped;
  ASSERT_TRUE(compile(escaped, "x\\dabc$"));
  EXPECT_TRUE(matches(escaped, "x5abc"));
  EXPECT_FALSE(matches(escaped, "xdabc"));

  // "$" also matches before a final newline.
  bex::regex topic;
  ASSERT_TRUE(compile(topic, "^a.*/b$"));
  EXPECT_TRUE(matches(topic, "a/x/b\n"));

  bex::regex caseless;
  ASSERT_TRUE(compile(caseless, "^a.*/(?i)fills$"));
  EXPECT_TRUE(matches(caseless, "a/x/FILLS"));
}

TEST(RegexMatch, StartOffsetAndOffsetVector) {
  bex::regex r;
  ASSERT_TRUE(compile(r, "(o+)(r)"));
  EXPECT_TRUE(r.match("orders", 6, 0UL));
  EXPECT_FALSE(r.match("orders", 6, 2UL));

  bex::regex_ovector_data ovector;
  ASSERT_EQ(r.match("xxoor", 5, 0, ovector), 3);
  ASSERT_GE(ovector.pairCount, 3u);
  EXPECT_EQ(ovector.pOvector[0], 2u);
  EXPECT_EQ(ovector.pOvector[1], 5u);
  EXPECT_EQ(ovector.pOvector[2], 2u);
  EXPECT_EQ(ovector.pOvector[3], 4u);
  EXPECT_EQ(ovector.pOvector[4], 4u);
  EXPECT_EQ(ovector.pOvector[5], 5u);

  // The offset-vector form skips the suffix check.
  bex::regex topic;
  ASSERT_TRUE(compile(topic, "^a.*/b$"));
  bex::regex_ovector_data unused;
  EXPECT_EQ(topic.match("a/x/b\n", 6, 0, unused), 1);
  EXPECT_EQ(topic.match("a/x/bc", 6, 0, unused), PCRE2_ERROR_NOMATCH);
}

TEST(RegexInit, SyntaxErrorLeavesTheObjectUncompiled) {
  bex::regex r;
  EXPECT_FALSE(compile(r, "a(b"));
  EXPECT_FALSE(r.isCompiled());
  EXPECT_EQ(r.allocatedByteCount(), 0u);
  EXPECT_FALSE(matches(r, "ab"));
  int result = 12345;
  EXPECT_FALSE(r.match("ab", 2, result));
  EXPECT_EQ(result, 12345);  // nothing stored without a pattern
  bex::regex_ovector_data ovector;
  EXPECT_EQ(r.match("ab", 2, 0, ovector), -1);
  EXPECT_FALSE(r._init(nullptr, 0));
}

TEST(RegexInit, CompilesOnceWithJit) {
  bex::regex r;
  ASSERT_TRUE(compile(r, "^orders/(.*)/fills$"));
  EXPECT_EQ(r.flags(), bex::regex::kJitCompiled);
  EXPECT_EQ(r.captureCount(), 1u);
  EXPECT_GT(r.allocatedByteCount(), 0u);
  EXPECT_TRUE(compile(r, "a(b"));  // a second call changes nothing
  EXPECT_TRUE(matches(r, "orders/x/fills"));
}

TEST(RegexInit, DeepPatternOnSmallStackIsRefusedThenCompilesOnALargerOne) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += '(';
  deep += 'a';
  for (int i = 0; i < 200; ++i) deep += ')';

  // The thread library may hand out a cached stack larger than asked, so the stack left is also
  // measured and used up to a known amount.
  runOnThread(64 * 1024, [&] {
    withStackLeft(60 * 1024, [&] {
      bex::regex r;
      EXPECT_FALSE(compile(r, deep));
      EXPECT_EQ(r.flags(), bex::regex::kStackExhausted);
      bex::regex shallow;
      EXPECT_TRUE(compile(shallow, "(a)"));
    });
    // Too little stack for even PCRE2's first frame: refused before PCRE2 runs.
    withStackLeft(28 * 1024, [&] {
      bex::regex r;
      EXPECT_FALSE(compile(r, "a"));
      EXPECT_EQ(r.flags(), bex::regex::kStackExhausted);
    });
    bex::regex::threadTerminate();
  });

  runOnThread(8 * 1024 * 1024, [&] {
    bex::regex r;
    EXPECT_TRUE(compile(r, deep));
    EXPECT_TRUE(matches(r, "a"));
    bex::regex::threadTerminate();
  });
}

TEST(RegexThreadContext, MatchDataGrowsForMoreCapturesAndIsReused) {
  runOnThread(1024 * 1024, [] {
    bex::regex one;
    bex::regex five;
    ASSERT_TRUE(compile(one, "(a)"));
    ASSERT_TRUE(compile(five, "(a)(b)(c)(d)(e)"));
    const bex::regex_detail::pcre_context& context = bex::regex_detail::t_context;
    EXPECT_EQ(context._pMatchData, nullptr);

    EXPECT_TRUE(matches(one, "a"));
    ASSERT_NE(context._pMatchData, nullptr);
    EXPECT_EQ(context._captureCount, 1u);
    EXPECT_EQ(pcre2_get_ovector_count(context._pMatchData), 2u);

    EXPECT_TRUE(matches(five, "abcde"));
    EXPECT_EQ(context._captureCount, 5u);
    EXPECT_EQ(pcre2_get_ovector_count(context._pMatchData), 6u);
    const pcre2_match_data* grown = context._pMatchData;

    EXPECT_TRUE(matches(one, "a"));
    EXPECT_EQ(context._pMatchData, grown);
    EXPECT_EQ(context._captureCount, 5u);
    bex::regex::threadTerminate();
  });
}

TEST(RegexThreadContext, MatchingWorksAgainAfterThreadTerminate) {
  runOnThread(1024 * 1024, [] {
    bex::regex r;
    ASSERT_TRUE(compile(r, "^orders/(.*)/fills$"));
    EXPECT_TRUE(matches(r, "orders/a/fills"));
    bex::regex::threadTerminate();
    EXPECT_EQ(bex::regex_detail::t_context._pMatchContext, nullptr);
    EXPECT_EQ(bex::regex_detail::t_context._pMatchData, nullptr);

    EXPECT_TRUE(matches(r, "orders/b/fills"));
    EXPECT_NE(bex::regex_detail::getJitStack(), nullptr);
    EXPECT_NE(bex::regex_detail::t_context._pMatchData, nullptr);
    // No threadTerminate now: the thread's end must free the new context (the leak checker watches).
  });
}

TEST(RegexThreadContext, JitStackGrowsBeyondItsFirstSize) {
  bex::regex r;
  ASSERT_TRUE(compile(r, "^(a|b)*$"));
  ASSERT_TRUE(r.flags() & bex::regex::kJitCompiled);
  const std::string subject(20000, 'a');
  EXPECT_TRUE(matches(r, subject));
}

TEST(RegexSharing, IntrusivePointerReleasesTheLastReference) {
  bex::intrusive_pointer<bex::regex> first(new bex::regex);
  ASSERT_TRUE(compile(*first, "^x$"));
  bex::intrusive_pointer<bex::regex> second = first;
  EXPECT_EQ(first->_refs.load(), 2);
  first.reset();
  EXPECT_TRUE(matches(*second, "x"));
}

}  // namespace
