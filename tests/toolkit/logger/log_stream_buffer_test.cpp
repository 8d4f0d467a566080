#include "toolkit/logger/log_stream_buffer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <utility>

namespace {

using bex::log_stream_buffer;

std::string text(const log_stream_buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

TEST(LogStreamBufferTest, ReserveGrowsInStepsOf128) {
  log_stream_buffer buffer;
  EXPECT_EQ(buffer.capacity(), 0u);
  buffer.reserve(100);
  EXPECT_EQ(buffer.capacity(), 128u);
  buffer.reserve(129);
  EXPECT_EQ(buffer.capacity(), 256u);
  buffer.reserve(1000);
  EXPECT_EQ(buffer.capacity(), 1024u);  // the larger of 512 and 1000, rounded up
  buffer.reserve(10);
  EXPECT_EQ(buffer.capacity(), 1024u);  // never shrinks
  buffer.reserve(1025);
  EXPECT_EQ(buffer.capacity(), 2048u);  // twice the capacity wins
}

TEST(LogStreamBufferTest, AppendKeepsTheTextAcrossGrowth) {
  log_stream_buffer buffer;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    buffer.append("0123456789");
    expected += "0123456789";
  }
  buffer.append("", 0);
  EXPECT_EQ(text(buffer), expected);
  EXPECT_EQ(buffer.capacity(), 1024u);
}

TEST(LogStreamBufferTest, MoveLeavesTheSourceEmptyAndReleaseIsIdempotent) {
  log_stream_buffer source;
  source.append("moved");
  log_stream_buffer target(std::move(source));
  EXPECT_EQ(source.data(), nullptr);
  EXPECT_EQ(source.length(), 0u);
  EXPECT_EQ(source.capacity(), 0u);
  EXPECT_EQ(text(target), "moved");

  log_stream_buffer assigned;
  assigned.append("old");
  assigned = std::move(target);
  EXPECT_EQ(text(assigned), "moved");
  EXPECT_EQ(target.capacity(), 0u);

  assigned.release();
  EXPECT_EQ(assigned.data(), nullptr);
  EXPECT_EQ(assigned.length(), 0u);
  EXPECT_EQ(assigned.capacity(), 0u);
  assigned.release();
  EXPECT_EQ(assigned.capacity(), 0u);
}

TEST(LogStreamBufferTest, Integers) {
  log_stream_buffer buffer;
  buffer.append_intrinsic<int>(-42);
  buffer.append(",");
  buffer.append_intrinsic<int>(INT_MIN);
  buffer.append(",");
  buffer.append_intrinsic<unsigned int>(UINT_MAX);
  buffer.append(",");
  buffer.append_intrinsic<unsigned long>(0);
  buffer.append(",");
  buffer.append_intrinsic<unsigned long>(ULONG_MAX);
  buffer.append(",");
  buffer.append_intrinsic<long>(LONG_MIN);
  EXPECT_EQ(text(buffer), "-42,-2147483648,4294967295,0,18446744073709551615,-9223372036854775808");
}

// The text streams' forms (tested with them); here: the same text lands after what the buffer holds, with
// room reserved for the longest form even when the buffer is one byte short of full.
TEST(LogStreamBufferTest, ByteCountsInTheTextStreamsForm) {
  log_stream_buffer buffer;
  buffer.append(std::string(127, 'x').c_str());
  buffer.append(bex::base::pretty_byte_count(18446744073709551615ULL, true));
  buffer.append(",");
  buffer.append(bex::base::pretty_byte_count(1000000000000000ULL, true));
  buffer.append(",");
  buffer.append(bex::base::pretty_byte_count(1536));
  EXPECT_EQ(text(buffer),
            std::string(127, 'x') + "18446744073709551615 bytes (18446PB),1000000000000000 bytes (1000TB),1536 bytes");
}

TEST(LogStreamBufferTest, DoublesInShortestRoundTripForm) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e21"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},
      {123456.789, "123456.789"},
      {0.001234, "0.001234"},
      {12.34, "12.34"},
      {1234e30, "1.234e33"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {DBL_MAX, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    log_stream_buffer buffer;
    buffer.append_intrinsic<double>(c.value);
    EXPECT_EQ(text(buffer), c.expected);
  }
}

}  // namespace
