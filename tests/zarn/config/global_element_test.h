#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "config_test_document.h"
#include "config_test_support.h"
#include "fake_config_services.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/config_services.h"

namespace zarn_config_test {

// Elements built as the process's own load builds them, so that they register what they configure with
// the recording services; what they report goes to standard error.
class GlobalElementTest : public GlobalConfigTest {
 protected:
  // A loaded configuration whose errors are counted and printed, not fatal.
  void SetUp() override {
    GlobalConfigTest::SetUp();
    startWith("<ZARNConfig><Name>elements</Name></ZARNConfig>");
    // What the load itself registered is not the element's.
    fake.registrations.clear();
    fake.libraryQueries.clear();
    fake.removals.clear();
  }

  // Builds an element of type T from `text` and returns it with what was written to standard error.
  template <class T, class... Context>
  std::pair<T, std::string> build(const std::string& text, Context&&... context) {
    const test_document document(text);
    ::testing::internal::CaptureStderr();
    T element(std::forward<Context>(context)..., document.root());
    return {element, ::testing::internal::GetCapturedStderr()};
  }

  fake_config_services fake;
  zarn::zarn_config::scoped_config_services services{fake};
};

// Elements built outside the process's own load (a peer's text): nothing may be registered, and what they
// report goes to the sink.
class OutsideGlobalLoadTest : public ::testing::Test {
 protected:
  fake_config_services fake;
  zarn::zarn_config::scoped_config_services services{fake};
  zarn::zarn_config::config_error_sink sink;
};

inline std::string reportedError(const std::string& text) { return "Error: " + text + "\n"; }
inline std::string reportedWarning(const std::string& text) { return "Warning: " + text + "\n\n"; }

}  // namespace zarn_config_test
