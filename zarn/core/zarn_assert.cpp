#include "zarn/core/zarn_assert.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"

namespace zarn {

namespace {

constexpr const char* report_format = "ZARN Assertion '%s' failed, file '%s' line '%lu'.\n";

void writeReportFile(const char* expression, const char* file, std::uint64_t line) {
  const char* path = std::getenv("ZARN_ASSERT_PATH");
  if (path == nullptr) return;
  std::FILE* report = std::fopen(path, "w");
  if (report == nullptr) return;  // an unwritable report file is skipped; stderr still carries it
  std::fprintf(report, report_format, expression, file, static_cast<unsigned long>(line));
  std::fclose(report);
}

}  // namespace

void zarn_assert(const char* expression, const char* file, std::uint64_t line) {
  writeReportFile(expression, file, line);
  std::fprintf(stderr, report_format, expression, file, static_cast<unsigned long>(line));
  std::fflush(stderr);
  bex::zarn_logger::log(bex::errors::E000056(expression, file, line));
  bex::zarn_logger::logWithBacktrace(bex::errors::E000061("ZARN Assertion Backtrace"));
  bex::zarn_logger::flush();
  std::abort();
}

}  // namespace zarn
