#include "toolkit/errors/error_defs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>

#include "toolkit/logger/capture_sink.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/base/cstring.h"
#include "toolkit/util/zarn_string.h"

namespace {

const char* const no_action = "No recommended action available.";

// Test entries in a category the catalogue leaves empty.
const bex::zarn_error_factory_S fixedText(bex::ll_info, 0x7C, 1, "fixed", no_action, "a fixed text");
const bex::zarn_error_factory_1 callerText(bex::ll_info, 0x7C, 2, "caller", no_action);
const bex::zarn_error_factory_2 twoValues(bex::ll_info, 0x7C, 3, "two", no_action, " ");
const bex::zarn_error_factory_1S valueFirst(bex::ll_info, 0x7C, 4, "1S", no_action, " <- value");
const bex::zarn_error_factory_S1S wrapped(bex::ll_info, 0x7C, 5, "S1S", no_action, "[", "]");
const bex::zarn_error_factory_S2 trace(bex::ll_trace, 0x7C, 6, "trace", no_action, "a=", " b=");

template <class Stream>
std::string text(const Stream& message) {
  bex::log_stream stream;
  message.imbue(stream);
  const auto& buffer = stream.buffer();
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

TEST(ErrorDefsTest, ShapesLayPiecesAndValuesInTextOrder) {
  EXPECT_EQ(text(fixedText()), "a fixed text");
  EXPECT_EQ(text(callerText("abc")), "abc");
  EXPECT_EQ(text(twoValues(7, "x")), "7 x");
  EXPECT_EQ(text(valueFirst(42)), "42 <- value");
  EXPECT_EQ(text(wrapped("v")), "[v]");
  EXPECT_EQ(text(trace(1, 2)), "a=1 b=2");
  EXPECT_EQ(bex::zarn_error_factory_S3S::piece_count, 4u);
  EXPECT_EQ(bex::zarn_error_factory_1::piece_count, 0u);
}

TEST(ErrorDefsTest, EntryIsAnIdentifierAndRegistersItself) {
  const bex::error_id& id = wrapped;
  EXPECT_EQ(id, bex::error_id(0, 0x7C, 5));
  EXPECT_EQ(id.level, bex::ll_info);
  EXPECT_EQ(wrapped("v").id(), id);
  EXPECT_STREQ(bex::error_manager::errorInfo(id).description.c_str(), "S1S");
}

TEST(ErrorDefsTest, ValuesAreWrittenByType) {
  const char* nullText = nullptr;
  char characters[] = "chars";
  std::atomic<bool> flag{true};
  std::atomic<unsigned long> counter{99};
  volatile unsigned long once = 5;
  int variable = 0;
  struct Case {
    std::string written;
    const char* expected;
  };
  const Case cases[] = {
      {text(wrapped(nullText)), "[]"},
      {text(wrapped(characters)), "[chars]"},
      {text(wrapped(zarn::zarn_string("zs"))), "[zs]"},
      {text(wrapped(std::string("std"))), "[std]"},
      {text(wrapped(bex::base::cstring("view", 2))), "[vi]"},
      {text(wrapped(static_cast<const void*>(nullptr))), "[0x0000000000000000]"},
      {text(wrapped(reinterpret_cast<const void*>(0xABCDEFul))), "[0x0000000000ABCDEF]"},
      {text(wrapped(true)), "[1]"},
      {text(wrapped(false)), "[0]"},
      {text(wrapped(flag)), "[1]"},
      {text(wrapped(counter)), "[99]"},
      {text(wrapped(once)), "[5]"},
      {text(wrapped(-5)), "[-5]"},
      {text(wrapped(INT_MIN)), "[-2147483648]"},
      {text(wrapped(LONG_MIN)), "[-9223372036854775808]"},
      {text(wrapped(ULONG_MAX)), "[18446744073709551615]"},
      {text(wrapped(0u)), "[0]"},
      {text(wrapped(0.5)), "[0.5]"},
      {text(wrapped(100.0)), "[100]"},
      {text(wrapped(-2.5)), "[-2.5]"},
      {text(wrapped(1e21)), "[1e21]"},
      {text(wrapped(1e-7)), "[1e-7]"},
      {text(wrapped(123456.789)), "[123456.789]"},
      {text(wrapped(-0.0)), "[-0.0]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);

  const std::string address = text(wrapped(&variable));
  EXPECT_EQ(address.size(), 20u);
  EXPECT_EQ(address.substr(0, 3), "[0x");
}

// A value that counts how often it is written.
struct counted_value {
  mutable int writes = 0;
};

bex::log_stream& operator<<(bex::log_stream& stream, const counted_value& value) {
  ++value.writes;
  return stream << "counted";
}

TEST(ErrorDefsTest, FilteredMessageIsNeverFormatted) {
  bex::log_capture_sink sink;
  bex::zarn_logger::setMinimumLevel(bex::ll_info);
  counted_value value;
  bex::zarn_logger::log(trace(value, value));
  EXPECT_EQ(value.writes, 0);
  EXPECT_EQ(sink.count(trace), 0u);

  bex::zarn_logger::log(wrapped(value));
  EXPECT_EQ(value.writes, 1);
  ASSERT_EQ(sink.texts(wrapped).size(), 1u);
  EXPECT_EQ(sink.texts(wrapped)[0], "[counted]\n");
  bex::zarn_logger::setLevelMask(0xFFFFFFFFu);
}

}  // namespace
