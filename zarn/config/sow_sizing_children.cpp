#include "zarn/config/sow_sizing_children.h"

#include <string>
#include <utility>

namespace zarn::zarn_config {

void readSizingChildren(const value_map& values, zarn_config_bytes& recordSize, zarn_config_unsigned& initialSize,
                        zarn_config_unsigned& incrementSize, zarn_config_bytes& slabSize,
                        zarn_config_unsigned& slabsPerMapping) {
  recordSize = zarn_config_bytes(values["RecordSize"]);
  initialSize = zarn_config_unsigned(values["InitialSize"]);
  incrementSize = zarn_config_unsigned(values["IncrementSize"]);
  slabSize = zarn_config_bytes(values["SlabSize"]);
  slabsPerMapping = zarn_config_unsigned(values["SlabsPerMapping"]);
}

void readIncrementSize(value_map& values, zarn_config_unsigned& incrementSize) {
  values.getUnsigned("IncrementSize", incrementSize, "10000");
  values.enforceMinimumUnsigned("IncrementSize", incrementSize, "128");
  values.enforceMaximumUnsigned("IncrementSize", incrementSize, "1000000");
}

std::optional<_zarn_config_detail::legacy_sizing> legacySizing(const zarn_string& name,
                                                               const zarn_config_bytes& recordSize,
                                                               const zarn_config_unsigned& initialSize,
                                                               const zarn_config_unsigned& incrementSize) {
  zarn_string given;
  for (const auto& [element, valid] : {std::pair<const char*, bool>{"RecordSize", recordSize.valid},
                                       {"InitialSize", initialSize.valid},
                                       {"IncrementSize", incrementSize.valid}}) {
    if (!valid) continue;
    if (!given.empty()) given += ", ";
    given += element;
  }
  if (given.empty()) return std::nullopt;
  const std::uint64_t slabSize = recordSize.valid && incrementSize.valid ? incrementSize.value * recordSize.value : 0;
  return _zarn_config_detail::legacy_sizing{name, slabSize, given};
}

void readSlabSize(value_map& values, zarn_config_bytes& slabSize, zarn_config_bytes& recordSize,
                  zarn_config_unsigned& initialSize, const zarn_string& defaultSlabSize) {
  if (slabSize.valid || (!recordSize.valid && !initialSize.valid)) {
    values.getBytes("SlabSize", slabSize, defaultSlabSize);
  } else {
    values.getBytes("RecordSize", recordSize, "512");
    values.enforceMinimumBytes("RecordSize", recordSize, "128");
    values.enforceMaximumBytes("RecordSize", recordSize, "16KB");
    values.getUnsigned("InitialSize", initialSize, "10000");
    values.enforceMinimumUnsigned("InitialSize", initialSize, "128");
    values.enforceMaximumUnsigned("InitialSize", initialSize, "10000000");
    // Recorded like a default, so that the slab limits below see the size the legacy children give.
    const zarn_string legacySlabSize(std::to_string(initialSize.value * recordSize.value).c_str());
    values.insert("SlabSize", legacySlabSize);
    slabSize = zarn_config_bytes(legacySlabSize, "unknown", 0);
  }
  values.enforceMinimumBytes("SlabSize", slabSize, "65536");
  values.enforceMaximumBytes("SlabSize", slabSize, "1GB");
}

}  // namespace zarn::zarn_config
