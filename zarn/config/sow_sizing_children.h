#pragma once

#include <optional>

#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/value_map.h"

// The sizing children that SOW topics and views share: SlabSize, and the deprecated RecordSize, InitialSize
// and IncrementSize it replaced.
namespace zarn::zarn_config {

// The sizing children as written, before any default: RecordSize, InitialSize, IncrementSize, SlabSize and
// SlabsPerMapping.
void readSizingChildren(const value_map& values, zarn_config_bytes& recordSize, zarn_config_unsigned& initialSize,
                        zarn_config_unsigned& incrementSize, zarn_config_bytes& slabSize,
                        zarn_config_unsigned& slabsPerMapping);

// IncrementSize with its default, 10000, within 128 to 1000000.
void readIncrementSize(value_map& values, zarn_config_unsigned& incrementSize);

// The entry for the deprecated-sizing report when any of the legacy children holds a value: the element's
// name, IncrementSize × RecordSize as given (0 when either is missing) and the legacy children given.
std::optional<_zarn_config_detail::legacy_sizing> legacySizing(const zarn_string& name,
                                                               const zarn_config_bytes& recordSize,
                                                               const zarn_config_unsigned& initialSize,
                                                               const zarn_config_unsigned& incrementSize);

// SlabSize with `defaultSlabSize`, or, when only legacy children size the element, InitialSize × RecordSize
// after their own defaults and limits; then the slab limits.
void readSlabSize(value_map& values, zarn_config_bytes& slabSize, zarn_config_bytes& recordSize,
                  zarn_config_unsigned& initialSize, const zarn_string& defaultSlabSize);

}  // namespace zarn::zarn_config
