#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_manager.h"
#include "toolkit/logger/log_level.h"
#include "toolkit/logger/targets/target_settings.h"

namespace bex::test {

// Identifiers of category 7A, one per level, registered so that the
// identifier settings find them.
inline constexpr error_id developer_id(ll_developer, 0x7A, 1);
inline constexpr error_id trace_id(ll_trace, 0x7A, 2);
inline constexpr error_id stats_id(ll_stats, 0x7A, 3);
inline constexpr error_id info_id(ll_info, 0x7A, 4);
inline constexpr error_id warning_id(ll_warning, 0x7A, 5);
inline constexpr error_id error_level_id(ll_error, 0x7A, 6);
inline constexpr error_id critical_id(ll_critical, 0x7A, 7);
inline constexpr error_id emergency_id(ll_emergency, 0x7A, 8);

inline constexpr error_id level_ids[] = {developer_id, trace_id,       stats_id,    info_id,
                                         warning_id,   error_level_id, critical_id, emergency_id};

inline void registerTestIds() {
  for (const error_id& id : level_ids) error_manager::registerError(id, "target test", "none");
}

inline target_settings settingsOf(std::initializer_list<std::pair<const char*, const char*>> entries) {
  target_settings settings;
  for (const auto& [key, value] : entries) settings.emplace(zarn::zarn_string(key), friendly_value(value));
  return settings;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it.
class temp_directory {
 public:
  temp_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_targets_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) _root = pattern;
  }
  ~temp_directory() {
    if (!_root.empty()) std::filesystem::remove_all(_root);
  }
  temp_directory(const temp_directory&) = delete;
  temp_directory& operator=(const temp_directory&) = delete;

  bool ok() const { return !_root.empty(); }
  std::string path(const std::string& relative) const { return _root + "/" + relative; }

 private:
  std::string _root;
};

}  // namespace bex::test
