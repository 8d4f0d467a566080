#include "zarn/storage/zarn_mmap_file_format.h"

#include <cstring>

#include "zarn/crc/zarn_crc.h"

namespace zarn::mmap_file_format {

metadata_block newMetadataBlock() noexcept {
  metadata_block block{};
  block.formatNumber = kFormatNumber;
  std::memcpy(block.versionText, kVersionText, sizeof(kVersionText));
  block.crc = metadataCrc(block);
  return block;
}

std::uint32_t metadataCrc(const metadata_block& block) noexcept {
  std::uint32_t crc = kMetadataCrcStart;
  crc32c::crc32(&block, offsetof(metadata_block, crc), crc);
  return crc;
}

std::uint32_t labelCrc(const slab_label& label) noexcept {
  std::uint32_t crc = kLabelCrcStart;
  crc32c::crc32(reinterpret_cast<const std::byte*>(&label) + kLabelCrcFirstByte, kLabelCrcByteCount, crc);
  return crc;
}

void sealLabel(slab_label& label) noexcept { label.crc = labelCrc(label); }

void writeFreeLabel(slab_label& label, std::uint64_t slabByteCount, std::uint64_t fileOffset,
                    std::uint64_t sequence) noexcept {
  std::memset(&label, 0, sizeof(label));
  std::memcpy(label.magic, kLabelMagic, sizeof(kLabelMagic));
  label.state = slab_state::free;
  label.slabByteCount = slabByteCount;
  label.fileOffset = fileOffset;
  label.slabIndex = (fileOffset - kDataOffset) / slabByteCount;
  label.sequence = sequence;
  sealLabel(label);
}

bool isLabelOf(const slab_label& label, std::uint64_t slabByteCount, std::uint64_t fileOffset) noexcept {
  return label.crc == labelCrc(label) && label.fileOffset == fileOffset && label.slabByteCount == slabByteCount &&
         label.slabIndex == (fileOffset - kDataOffset) / slabByteCount;
}

}  // namespace zarn::mmap_file_format
