#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace {

constexpr int max_backtrace_frames = 30;
constexpr std::size_t demangle_room = 1024;

// Appends one frame's symbol text: the demangled function name where the
// text has one, else the text as it is. `demangled` is a malloc'd buffer of
// `room` bytes that the demangler may grow.
void appendFrame(log_stream& stream, const char* symbol, char*& demangled, std::size_t& room) {
  const char* open = std::strrchr(symbol, '(');
  const char* plus = std::strrchr(symbol, '+');
  // Without exported symbols the name between '(' and '+' is empty; the
  // whole text then at least carries the module and offset.
  if (open == nullptr || plus == nullptr || plus <= open + 1) {
    stream << symbol;
    return;
  }
  const zarn::zarn_string mangled(open + 1, std::size_t(plus - open - 1));
  int status = 0;
  char* name = abi::__cxa_demangle(mangled.c_str(), demangled, &room, &status);
  if (status == 0 && name != nullptr) {
    demangled = name;
    stream << static_cast<const char*>(name);
  } else {
    stream << mangled;
  }
}

}  // namespace

void zarn_logger::imbueBackTrace(log_stream& stream) {
  void* frames[max_backtrace_frames];
  const int count = ::backtrace(frames, max_backtrace_frames);
  char** symbols = ::backtrace_symbols(frames, count);
  if (symbols == nullptr) {
    // No memory for the symbol texts: the bare return addresses still help.
    for (int i = 2; i < count; ++i) {
      stream << static_cast<const void*>(frames[i]);
      stream.append("\n", 1);
    }
    return;
  }
  std::size_t room = demangle_room;
  char* demangled = static_cast<char*>(std::malloc(room));
  // The first two frames are this function and the one building the record.
  for (int i = 2; i < count; ++i) {
    appendFrame(stream, symbols[i], demangled, room);
    stream.append("\n", 1);
  }
  std::free(demangled);
  std::free(symbols);
}

}  // namespace bex
