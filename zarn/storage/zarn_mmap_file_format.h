#pragma once

#include <cstddef>
#include <cstdint>

// The on-disk layout of a memory-mapped slab file. Queue and index files are built on it, so every size and
// offset here is part of the file format. All integers are little-endian.
//
//   offset 0      metadata block (128 bytes)
//   offset 128    user metadata area (3968 bytes, owned by the client)
//   offset 4096   data area: regions back to back, each a whole number of slabs
//
// Every slab starts with a 128-byte label; the payload follows it.
namespace zarn::mmap_file_format {

inline constexpr std::uint64_t kMetadataPageByteCount = 4096;
inline constexpr std::uint64_t kMetadataBlockByteCount = 128;
inline constexpr std::uint64_t kUserMetadataOffset = kMetadataBlockByteCount;
inline constexpr std::uint64_t kDataOffset = kMetadataPageByteCount;
inline constexpr std::uint64_t kLabelByteCount = 128;
inline constexpr std::uint64_t kFormatNumber = 1;
inline constexpr char kVersionText[] = "zarn-mmap-v1.0";
inline constexpr char kLabelMagic[8] = {'Z', 'E', 'Z', 'U', 'D', 'A', 'Z', 'O'};
inline constexpr std::uint32_t kLabelCrcStart = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMetadataCrcStart = 0;

enum class slab_state : std::uint32_t { free = 0, in_use = 1 };

struct metadata_block {
  std::uint64_t formatNumber;
  char versionText[16];
  std::uint32_t crc;  // over bytes 0 to 23
  std::uint8_t zero[100];
};
static_assert(sizeof(metadata_block) == kMetadataBlockByteCount);
static_assert(offsetof(metadata_block, formatNumber) == 0);
static_assert(offsetof(metadata_block, versionText) == 8);
static_assert(offsetof(metadata_block, crc) == 24);
static_assert(offsetof(metadata_block, zero) == 28);
static_assert(sizeof(kVersionText) <= sizeof(metadata_block::versionText));

struct slab_label {
  std::uint32_t crc;  // over bytes 4 to 55
  char magic[8];
  slab_state state;
  std::uint64_t slabByteCount;  // label included
  std::uint64_t fileOffset;
  std::uint64_t slabIndex;  // (fileOffset - kDataOffset) / slabByteCount
  std::uint64_t sequence;
  std::uint64_t ownerKey;
  std::uint8_t zero[72];  // not covered by the CRC

  void* payload() noexcept { return reinterpret_cast<std::byte*>(this) + kLabelByteCount; }
  std::uint64_t payloadByteCount() const noexcept { return slabByteCount - kLabelByteCount; }
  static slab_label* ofPayload(void* payload) noexcept {
    return reinterpret_cast<slab_label*>(static_cast<std::byte*>(payload) - kLabelByteCount);
  }
};
static_assert(sizeof(slab_label) == kLabelByteCount);
static_assert(offsetof(slab_label, crc) == 0);
static_assert(offsetof(slab_label, magic) == 4);
static_assert(offsetof(slab_label, state) == 12);
static_assert(offsetof(slab_label, slabByteCount) == 16);
static_assert(offsetof(slab_label, fileOffset) == 24);
static_assert(offsetof(slab_label, slabIndex) == 32);
static_assert(offsetof(slab_label, sequence) == 40);
static_assert(offsetof(slab_label, ownerKey) == 48);
static_assert(offsetof(slab_label, zero) == 56);
inline constexpr std::uint32_t kLabelCrcFirstByte = 4;
inline constexpr std::uint32_t kLabelCrcByteCount = 52;

// A metadata block of the current format with its CRC.
metadata_block newMetadataBlock() noexcept;
std::uint32_t metadataCrc(const metadata_block& block) noexcept;

std::uint32_t labelCrc(const slab_label& label) noexcept;
void sealLabel(slab_label& label) noexcept;
// A fresh free label for the slab at `fileOffset`, sealed.
void writeFreeLabel(slab_label& label, std::uint64_t slabByteCount, std::uint64_t fileOffset,
                    std::uint64_t sequence) noexcept;
// True when the label's CRC holds and it describes the slab at `fileOffset` of a file with this slab size.
bool isLabelOf(const slab_label& label, std::uint64_t slabByteCount, std::uint64_t fileOffset) noexcept;

}  // namespace zarn::mmap_file_format
