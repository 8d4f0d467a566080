#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "toolkit/util/directory.h"
#include "toolkit/util/string_utils.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_strftime.h"

namespace zarn::zarn_config {

namespace {

zarn_string systemText(int error) {
  char text[256];
  return zarn_string(text, bex::string_utils::strerror(text, sizeof text, error));
}

zarn_string absolute(const zarn_string& path) { return bex::_directory_detail::absolute(path.c_str(), path.size()); }

zarn_string withoutTrailingSlashes(zarn_string path) {
  std::size_t length = path.size();
  while (length != 0 && path[length - 1] == '/') --length;
  return zarn_string(path, 0, length);
}

// The canonical absolute form of an existing path; empty when the system cannot resolve it.
zarn_string canonical(const zarn_string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? zarn_string(resolved.get()) : zarn_string();
}

// "/a/b" gives "/a"; a path without '/' gives the empty path.
zarn_string parentOf(const zarn_string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == zarn_string::npos ? zarn_string() : zarn_string(path, 0, slash);
}

}  // namespace

void zarn_config_node::createPath(zarn_config_string& value) const {
  if (!isValidationEnabled() || !value.set) return;
  value.value = withoutTrailingSlashes(absolute(strftime(value.value)));
  _createDirectory(value, value.value);
}

void zarn_config_node::createParentPath(zarn_config_string& value) const {
  if (!isValidationEnabled() || !value.set) return;
  value.value = absolute(strftime(value.value));
  _createDirectory(value, withoutTrailingSlashes(bex::_directory_detail::dirname(value.value.c_str())));
}

void zarn_config_node::_createDirectory(zarn_config_string& value, const zarn_string& directory) const {
  int error = 0;
  if (!bex::directory::createHierarchy(directory, error)) {
    zarn_config::error(_messagePrefix(value.name, value.line) + " contains a path that cannot be created (" +
                       systemText(error) + ")");
  }
  const zarn_string resolved = canonical(value.value);
  if (!resolved.empty()) value.value = resolved;
}

void zarn_config_node::checkPathPermissions(const zarn_config_string& value) const {
  if (!isValidationEnabled() || !value.set) return;
  zarn_string directory = bex::_directory_detail::dirname(absolute(value.value).c_str());
  const std::size_t pattern = directory.find('%');
  if (pattern != zarn_string::npos) directory = zarn_string(directory, 0, pattern);
  const zarn_string prefix =
      _messagePrefix(value.name, value.line) + " contains a path with invalid permissions (" + directory + ").";
  // Each step cuts the path at its last '/', so the walk ends at the empty path at the latest.
  for (zarn_string current = directory;; current = parentOf(current)) {
    if (current.empty()) {
      error(prefix);
      return;
    }
    if (::access(current.c_str(), W_OK | X_OK) == 0) return;
    const int failure = errno;
    if (failure == EACCES || failure == ENAMETOOLONG) {
      error(prefix + " " + systemText(failure) + ".");
      return;
    }
  }
}

}  // namespace zarn::zarn_config
