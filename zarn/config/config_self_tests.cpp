#include "zarn/config/config_self_tests.h"

#include "toolkit/util/base/hybrid_hash_map.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"

namespace zarn::_zarn_config_detail {

namespace {

constexpr unsigned long kHashMapKeyCount = 10;

void reportByteSearch(byte_search::self_test_outcome outcome) {
  if (outcome == byte_search::self_test_outcome::foundInPrefix) {
    zarn_config::error(
        zarn_string(byte_search::kFoundInPrefixMessage.data(), byte_search::kFoundInPrefixMessage.size()));
  } else if (outcome == byte_search::self_test_outcome::missedInWindow) {
    zarn_config::error(
        zarn_string(byte_search::kMissedInWindowMessage.data(), byte_search::kMissedInWindowMessage.size()));
  }
}

}  // namespace

void _zarn_config_impl::_runSelfTests() {
  const zarn_config::config_services& services = zarn_config::services();
  if (services.validateFilter("/1=2", 4) != 0) {
    zarn_config::error("Unexpected parse result from valid zarn_validate_filter.");
  }
  if (services.validateFilter("/1=+2", 5) != 0) {
    zarn_config::error("Unexpected parse result from invalid zarn_validate_filter.");
  }
  if (services.compareVersion("0.0.0.1") == 0) {
    zarn_config::error("Unexpected result from zarn_version_is_exactly. Expected: 0, Actual: 1.");
  }
  if (services.compareVersion("0") == -1) {
    zarn_config::error("Unexpected result from zarn_compare_version. Expected 1");
  }
  if (zarn_config::isValidationEnabled()) {
    const byte_search::self_test_result byteSearch = services.byteSearchSelfTest();
    reportByteSearch(byteSearch.variant0);
    reportByteSearch(byteSearch.variant1);
  }
  checkHybridHashMap();
}

void checkHybridHashMap() {
  if (!zarn_config::isValidationEnabled()) return;
  bex::base::hybrid_hash_map<unsigned long, unsigned long, bex::base::hybrid_hash_map_constants<1>> map;
  for (unsigned long key = 0; key < kHashMapKeyCount; ++key) map.insert(key, ~key);
  for (unsigned long key = 0; key < kHashMapKeyCount; ++key) {
    const auto found = map.find(key);
    if (found == map.end() || found.value() != ~key) {
      zarn_config::error("Error: ZARN-2012 impacts this build. Contact Carvath support.");
      return;
    }
  }
  zarn_config::services().deferredAckMapUnitTest();
}

}  // namespace zarn::_zarn_config_detail
