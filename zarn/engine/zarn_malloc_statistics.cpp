#include "zarn/engine/zarn_malloc_statistics.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"

namespace zarn {

namespace {

using malloc_info_function = int (*)(int, FILE*);

}  // namespace

void logMallocStatistics() {
  // Looked up by name: not every C library has it.
  auto report = reinterpret_cast<malloc_info_function>(::dlsym(RTLD_DEFAULT, "malloc_info"));
  if (report == nullptr) return;
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* stream = ::open_memstream(&buffer, &size);
  if (stream == nullptr) return;
  report(0, stream);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  bex::zarn_logger::log(bex::errors::E000044(zarn_string(text.data(), text.size())));
}

}  // namespace zarn
