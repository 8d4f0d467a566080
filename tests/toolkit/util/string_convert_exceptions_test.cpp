#include "toolkit/util/string_convert_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using bex::string_convert_detail::overflow_exception;
using bex::string_convert_detail::parse_exception;
using bex::string_convert_detail::string_convert_exception;
using zarn::zarn_string;

// A stored exception, kept through the base class, is thrown again as its own type.
template <typename Exception>
void expectRaisedAsItsOwnType(const bex::exception& stored, const zarn_string& text) {
  try {
    stored.raise();
  } catch (const Exception& raised) {
    EXPECT_EQ(typeid(raised), typeid(Exception));
    EXPECT_EQ(raised.what(), text.c_str());
    return;
  } catch (...) {
    ADD_FAILURE() << "caught another type than " << typeid(Exception).name();
    return;
  }
}

template <typename Exception>
void checkKeepsItsType() {
  const zarn_string text("bad value");
  {
    const Exception original(text);
    const std::unique_ptr<bex::exception> clone(static_cast<const bex::exception&>(original).clone());
    EXPECT_EQ(typeid(*clone), typeid(Exception));
    EXPECT_EQ(clone->why().c_str(), text.c_str());
    expectRaisedAsItsOwnType<Exception>(*clone, text);
    expectRaisedAsItsOwnType<Exception>(original, text);
    EXPECT_EQ(text.pImpl()->refs(), 3u);
  }
  EXPECT_EQ(text.pImpl()->refs(), 1u);
}

TEST(StringConvertExceptions, EachKeepsItsOwnTypeThroughCloneAndRaise) {
  checkKeepsItsType<string_convert_exception>();
  checkKeepsItsType<parse_exception>();
  checkKeepsItsType<overflow_exception>();
}

TEST(StringConvertExceptions, CaughtThroughTheirBases) {
  try {
    overflow_exception(zarn_string("too big")).raise();
  } catch (const string_convert_exception& caught) {
    EXPECT_STREQ(caught.what(), "too big");
    EXPECT_NE(dynamic_cast<const overflow_exception*>(&caught), nullptr);
  }
}

}  // namespace
