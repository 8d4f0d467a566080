#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/logger/capture_sink.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/zarn_config.h"

namespace zarn_config_test {

// Sets and unsets environment variables for one test and puts every one back as it was.
class scoped_environment {
 public:
  scoped_environment() = default;
  scoped_environment(const scoped_environment&) = delete;
  scoped_environment& operator=(const scoped_environment&) = delete;
  ~scoped_environment() {
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    _save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    _save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void _save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    _saved.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

// Validation disabled on this thread while it lives, as for a replication peer's text being parsed.
class scoped_validation_disabled {
 public:
  scoped_validation_disabled() { zarn::zarn_config::disableValidation(); }
  ~scoped_validation_disabled() { zarn::_zarn_config_detail::g_validationDisabled = false; }
  scoped_validation_disabled(const scoped_validation_disabled&) = delete;
  scoped_validation_disabled& operator=(const scoped_validation_disabled&) = delete;
};

// A fresh directory for configuration files, removed with everything in it.
class config_directory {
 public:
  config_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_config_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) _root = pattern;
  }
  config_directory(const config_directory&) = delete;
  config_directory& operator=(const config_directory&) = delete;
  ~config_directory() { std::filesystem::remove_all(_root); }

  const std::string& root() const { return _root; }
  // Writes `text` to the file at `relative` (making its directories) and returns its path.
  std::string write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = std::filesystem::path(_root) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

 private:
  std::string _root;
};

// The process's configuration loaded the way the command-line verification does: the global load flag set
// around init and start, the reserved variables unset before and restored after.
class GlobalConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ZARN_CONFIG_PATH", "ZARN_CONFIG_DIRECTORY", "ZARN_VERSION"}) env.unset(name);
    // The process reads the host's facts before its configuration; the defaults depend on them.
    bex::system::init();
    zarn::zarn_config::g_isGlobalInit = true;
    zarn::zarn_config::init();
  }
  void TearDown() override {
    zarn::zarn_config::terminate();
    zarn::zarn_config::g_isGlobalInit = false;
  }

  // Starts the configuration from `text` written as "config.xml" and returns what went to standard error.
  std::string startWith(const std::string& text, bool validate = false) {
    const std::string path = files.write("config.xml", text);
    ::testing::internal::CaptureStderr();
    zarn::zarn_config::start(path.c_str(), validate);
    return ::testing::internal::GetCapturedStderr();
  }

  std::string value(const char* path) {
    zarn::zarn_string out;
    EXPECT_TRUE(zarn::zarn_config::getConfigValue(path, out)) << path;
    return out.c_str();
  }

  scoped_environment env;
  config_directory files;
  // Keeps the logged reports off standard error, where the logger writes them while it has no thread.
  bex::log_capture_sink log;
};

}  // namespace zarn_config_test
