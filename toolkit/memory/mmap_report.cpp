// The texts and catalogue reports of the accounted mapping functions.

#include <sys/mman.h>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/fatal_exit.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/mmap.h"
#include "toolkit/util/system/strerror.h"

namespace bex::_mmap_detail {

zarn::zarn_string flagsAsString(int flags) {
  zarn::zarn_string text;
  if ((flags & MAP_SHARED) != 0) {
    text += "MAP_SHARED ";
  } else if ((flags & MAP_PRIVATE) != 0) {
    text += "MAP_PRIVATE ";
  }
  if ((flags & MAP_ANONYMOUS) != 0) {
    text += "| MAP_ANONYMOUS ";
  }
  if ((flags & MAP_HUGETLB) != 0) {
    text += "| MAP_HUGETLB ";
  }
  return text;
}

zarn::zarn_string protAsString(int protection) {
  if (protection == PROT_NONE) {
    return zarn::zarn_string("PROT_NONE ");
  }
  zarn::zarn_string text;
  const struct {
    int bit;
    const char* name;
  } names[] = {{PROT_READ, "PROT_READ "}, {PROT_WRITE, "PROT_WRITE "}, {PROT_EXEC, "PROT_EXEC "}};
  for (const auto& [bit, name] : names) {
    if ((protection & bit) != 0) {
      if (!text.empty()) {
        text += "| ";
      }
      text += name;
    }
  }
  return text;
}

void logMmapError(int errorNumber, std::uint64_t byteCount, std::uint64_t offset, int protection, int flags,
                  std::uint64_t mappedCount, std::uint64_t unmappedCount) {
  // Writing the report takes memory from the logger, which may map; a mapping refused on the way here
  // again must end the process instead of reporting itself without end.
  static thread_local bool reporting = false;
  if (reporting) {
    _zarn_logger_detail::abortWithoutRecord("mmap failed while an mmap failure was being reported");
  }
  reporting = true;
  const zarn::zarn_string errorText = error::strerror(errorNumber);
  zarn_logger::log(errors::E2C0014(byteCount, offset, errorText));
  zarn_logger::abortWithBacktrace(errors::E000046(errorText, byteCount, offset, protAsString(protection),
                                                  flagsAsString(flags), mappedCount, unmappedCount,
                                                  mappedCount - unmappedCount));
}

void logFileMmapError(const zarn::zarn_string& path, int errorNumber, std::uint64_t byteCount, std::uint64_t offset,
                      int protection, int flags, std::uint64_t mappedCount, std::uint64_t unmappedCount) {
  const zarn::zarn_string errorText = error::strerror(errorNumber);
  zarn_logger::log(errors::E2C0013(path, byteCount, offset, errorText));
  zarn_logger::log(errors::E000072(path, errorText, byteCount, offset, protAsString(protection), flagsAsString(flags),
                                   mappedCount, unmappedCount, mappedCount - unmappedCount));
}

}  // namespace bex::_mmap_detail
