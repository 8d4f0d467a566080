#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zarn/config/config_services.h"

namespace zarn_config_test {

// Services with chosen answers that record what the configuration asked of them.
class fake_config_services : public zarn::zarn_config::config_services {
 public:
  int filterResult = 0;
  int deterministicFilterResult = 0;
  int versionResultForExact = 1;
  int versionResultForZero = 1;
  // The projection-tree node kinds that every projection holds.
  std::set<unsigned long> projectionKinds;
  bool projectionsCompile = true;
  bool ackMapTestResult = false;
  bool libraryLoaded = false;
  zarn::byte_search::self_test_result byteSearchResult{zarn::byte_search::self_test_outcome::passed,
                                                       zarn::byte_search::self_test_outcome::passed};

  mutable std::vector<std::string> filters;
  mutable std::vector<std::string> versions;
  mutable std::vector<std::string> projections;
  mutable std::vector<std::pair<std::string, std::string>> removals;
  mutable int ackMapTests = 0;
  mutable std::vector<std::string> libraryQueries;
  mutable int byteSearchTests = 0;

  int validateFilter(const char* text, unsigned int length) const override {
    filters.emplace_back(text, length);
    return filterResult;
  }
  int validateFilterDeterministic(const char* text, unsigned int length) const override {
    filters.emplace_back(text, length);
    return deterministicFilterResult;
  }
  int compareVersion(const char* version) const override {
    versions.emplace_back(version);
    return std::string(version) == "0" ? versionResultForZero : versionResultForExact;
  }
  bool projectionHasNode(const zarn::zarn_string& text, unsigned long kind) const override {
    projections.emplace_back(text.c_str());
    return projectionKinds.count(kind) != 0;
  }
  bool projectionCompiles(const zarn::zarn_string& text) const override {
    projections.emplace_back(text.c_str());
    return projectionsCompile;
  }
  void removeFilesInPath(const zarn::zarn_string& name, const zarn::zarn_string& directory) const override {
    removals.emplace_back(name.c_str(), directory.c_str());
  }
  bool deferredAckMapUnitTest() const override {
    ++ackMapTests;
    return ackMapTestResult;
  }
  zarn::byte_search::self_test_result byteSearchSelfTest() const override {
    ++byteSearchTests;
    return byteSearchResult;
  }
  bool isLibraryLoaded(const char* fileName) const override {
    libraryQueries.emplace_back(fileName);
    return libraryLoaded;
  }
};

}  // namespace zarn_config_test
