#include "toolkit/errors/exception.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using zarn::zarn_string;

uint64_t refs(const zarn_string& s) { return s.pImpl()->refs(); }

TEST(Exception, DefaultHasTheEmptyText) {
  const bex::exception error;
  ASSERT_NE(error.what(), nullptr);
  EXPECT_STREQ(error.what(), "");
  EXPECT_TRUE(error.why().empty());
}

TEST(Exception, CopiesCloneAndRaiseShareTheText) {
  const zarn_string probe("component could not start");
  {
    const bex::exception original(probe);
    EXPECT_EQ(original.what(), probe.c_str());
    EXPECT_EQ(refs(probe), 2u);

    const bex::exception copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
    const std::unique_ptr<bex::exception> clone(original.clone());
    EXPECT_EQ(refs(probe), 4u);
    EXPECT_EQ(copy.what(), probe.c_str());
    EXPECT_EQ(clone->what(), probe.c_str());
    EXPECT_EQ(&clone->why(), &clone->why());

    try {
      clone->raise();
    } catch (const bex::exception& raised) {
      EXPECT_EQ(typeid(raised), typeid(bex::exception));
      EXPECT_EQ(raised.what(), probe.c_str());
      EXPECT_EQ(refs(probe), 5u);
    }
    EXPECT_EQ(refs(probe), 4u);
  }
  // Every holder but the probe is gone; the probe's destruction frees the block (checked by the leak sanitizer).
  EXPECT_EQ(refs(probe), 1u);
}

TEST(Exception, RaiseIsCaughtAsTheStandardException) {
  const bex::exception error(zarn_string("boom"));
  try {
    error.raise();
  } catch (const std::exception& caught) {
    EXPECT_STREQ(caught.what(), "boom");
    return;
  }
  FAIL() << "raise did not throw";
}

}  // namespace
