#pragma once

#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "zarn/storage/zarn_file_calls.h"

namespace zarn_storage_test {

// The file operations' calls for one test: each runs the system's call unless the test scripted a
// replacement, and time is a clock that only sleeps and the test move, so retries never really wait.
// Installed while it lives.
class fake_file_calls {
 public:
  fake_file_calls() {
    current() = this;
    _previous = zarn::installFileCalls(&_table);
  }
  ~fake_file_calls() {
    zarn::installFileCalls(_previous == &zarn::systemFileCalls() ? nullptr : _previous);
    current() = nullptr;
  }
  fake_file_calls(const fake_file_calls&) = delete;
  fake_file_calls& operator=(const fake_file_calls&) = delete;

  double now = 1000.0;
  std::vector<std::uint64_t> sleeps;

  std::function<int(const char*, int, mode_t)> open;
  std::function<ssize_t(int, void*, std::size_t)> read;
  std::function<ssize_t(int, const void*, std::size_t)> write;
  std::function<ssize_t(int, void*, std::size_t, off_t)> pread;
  std::function<ssize_t(int, const void*, std::size_t, off_t)> pwrite;
  std::function<ssize_t(int, const iovec*, int, off_t)> pwritev;
  std::function<ssize_t(int, const iovec*, int)> writev;
  std::function<ssize_t(int, int, off_t*, std::size_t)> sendfile;
  std::function<int(const char*)> unlink;
  std::function<int(const char*, const char*)> rename;
  std::function<int(const char*, struct stat*)> stat;
  std::function<int(const char*, int)> access;

  static const zarn::file_calls& system() { return zarn::systemFileCalls(); }

 private:
  static fake_file_calls*& current() {
    static fake_file_calls* value = nullptr;
    return value;
  }
  static fake_file_calls& self() { return *current(); }

  // Calls the scripted replacement when there is one, else the system's call.
  template <class Scripted, class System, class... Args>
  static auto either(Scripted& scripted, System system, Args... args) -> decltype(system(args...)) {
    return scripted ? scripted(args...) : system(args...);
  }

  static ssize_t fakePwritev(int fd, const iovec* v, int n, off_t o) {
    return either(self().pwritev, system().pwritev, fd, v, n, o);
  }

  const zarn::file_calls* _previous = nullptr;
  zarn::file_calls _table{
      [](const char* p, int f, mode_t m) { return either(self().open, system().open, p, f, m); },
      system().close,
      [](int fd, void* b, std::size_t c) { return either(self().read, system().read, fd, b, c); },
      [](int fd, const void* b, std::size_t c) { return either(self().write, system().write, fd, b, c); },
      [](int fd, void* b, std::size_t c, off_t o) { return either(self().pread, system().pread, fd, b, c, o); },
      [](int fd, const void* b, std::size_t c, off_t o) { return either(self().pwrite, system().pwrite, fd, b, c, o); },
      fakePwritev,
      system().lseek,
      [](int fd, const iovec* v, int n) { return either(self().writev, system().writev, fd, v, n); },
      [](int out, int in, off_t* o, std::size_t c) {
        return either(self().sendfile, system().sendfile, out, in, o, c);
      },
      system().ftruncate,
      [](const char* p) { return either(self().unlink, system().unlink, p); },
      [](const char* f, const char* t) { return either(self().rename, system().rename, f, t); },
      [](const char* p, struct stat* s) { return either(self().stat, system().stat, p, s); },
      system().fstat,
      [](const char* p, int m) { return either(self().access, system().access, p, m); },
      [](std::uint64_t ns) {
        self().sleeps.push_back(ns);
        self().now += static_cast<double>(ns) * 1e-9;
      },
      []() { return self().now; }};

 public:
  // Vectored writes go through pwritev, or without it through lseek and writev.
  void usePwritev(bool enabled) { _table.pwritev = enabled ? fakePwritev : nullptr; }
};

// A fresh directory for one test's files, removed with everything in it.
class scratch_directory {
 public:
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn_storage_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) _root = pattern;
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  std::string path(const std::string& name) const { return _root + "/" + name; }
  const std::string& root() const { return _root; }

 private:
  std::string _root;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A scripted call that fails with `error`.
template <class Result = int>
auto failing(int error) {
  return [error](auto&&...) -> Result {
    errno = error;
    return -1;
  };
}

}  // namespace zarn_storage_test
