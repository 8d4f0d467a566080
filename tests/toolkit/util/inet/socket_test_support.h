#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

// Helpers shared by the socket tests.
namespace bex::inet::test {

// The descriptors this process holds open, to show that a call leaked none.
inline std::size_t openDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A fresh directory for socket files, removed afterwards.
class socket_directory_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/socket_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    _dir = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + _dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const char* name) const { return _dir + "/" + name; }

  std::string _dir;
};

}  // namespace bex::inet::test
