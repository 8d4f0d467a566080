#include "zarn/storage/zarn_file_operations_text.h"

#include "toolkit/util/ostr_stream.h"
#include "toolkit/util/unit_parsers.h"

namespace zarn::_zarn_file_operations_detail {

zarn_string stat_string(const struct stat& status) {
  bex::string_ostr_stream out(160);
  out << "{st_dev = " << static_cast<std::uint64_t>(status.st_dev)
      << ",st_ino = " << static_cast<std::uint64_t>(status.st_ino)
      << ",st_mode = " << static_cast<std::uint32_t>(status.st_mode)
      << ",st_nlink = " << static_cast<std::uint64_t>(status.st_nlink)
      << ",st_uid = " << static_cast<std::uint32_t>(status.st_uid)
      << ",st_gid = " << static_cast<std::uint32_t>(status.st_gid)
      << ",st_rdev = " << static_cast<std::uint64_t>(status.st_rdev)
      << ",st_size = " << static_cast<std::int64_t>(status.st_size)
      << ",st_blksize = " << static_cast<std::int64_t>(status.st_blksize)
      << ",st_blocks = " << static_cast<std::int64_t>(status.st_blocks)
      << ",st_atime = " << static_cast<std::int64_t>(status.st_atime)
      << ",st_mtime = " << static_cast<std::int64_t>(status.st_mtime)
      << ",st_ctime = " << static_cast<std::int64_t>(status.st_ctime) << "}";
  return out.move();
}

zarn_string size_suffix(std::uint64_t bytes) {
  if (bytes == 0) return zarn_string();
  return zarn_string(" (") + bex::string_utils::sizeAsString(bytes) + ")";
}

}  // namespace zarn::_zarn_file_operations_detail
