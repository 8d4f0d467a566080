#include "zarn/config/admin_element.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/regex.h"
#include "toolkit/util/string_utils.h"
#include "toolkit/util/system/strerror.h"
#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/transport_elements.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node_vector.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kAdminContext = "zarn-admin";
// The statistics database's name for a database kept in memory; it names no file.
constexpr const char* kInMemoryDatabase = ":memory:";
constexpr const char* kAnyOrigin = "*";

// Whether `origin` is meant as a pattern: dots alone, as in a host name, do not make it one.
bool isOriginPattern(const zarn_string& origin) {
  zarn_string withoutDots = origin;
  for (zarn_string::size_type i = 0; i < withoutDots.size(); ++i) {
    if (origin[i] == '.') withoutDots[i] = '_';
  }
  return bex::string_utils::isRegex(withoutDots);
}

}  // namespace

tAdmin::tAdmin(xmlNodePtr node)
    : zarn_config_node(node, {"Header"}),
      InetAddr(values["InetAddr"]),
      ExternalInetAddr(values["ExternalInetAddr"]),
      FileName(values["FileName"]),
      Interval(values["Interval"]),
      Vistrel(values["Vistrel"]),
      SQLTransport(values["SQLTransport"]),
      AnonymousPaths(values["AnonymousPaths"]),
      PageCacheSize(values["PageCacheSize"]),
      SQLTransportInetAddr(values["SQLTransportInetAddr"]),
      Certificate(values["Certificate"]),
      PrivateKey(values["PrivateKey"]),
      Ciphers(values["Ciphers"]),
      WWWAuthenticate(values["WWWAuthenticate"]),
      AccessControlAllowOrigin(values["AccessControlAllowOrigin"]),
      Header(zarn_config_node_vector<zarn_config_string>(xmlNode, "./Header")),
      SessionOptions(values["SessionOptions"]),
      DynamicSOW(selectNode(xmlNode, "./DynamicSOW")) {
  Authentication = tAuthentication(kAdminContext, selectNode(xmlNode, "./Authentication"));
  Entitlement = tEntitlement(kAdminContext, selectNode(xmlNode, "./Entitlement"));
  for (const char* child : {"Header", "Authentication", "Entitlement"}) values[child];
  _applyMonitorIntervals();
  _checkStatisticsFile();
  _applyStatisticsDefaults();
  checkListeningAddress(*this, InetAddr);
  _warnUnauthenticatedRemoteAccess();
  values.getString("Vistrel", Vistrel, "enabled");
  values.getString("WWWAuthenticate", WWWAuthenticate, "Negotiate");
  values.getString("AnonymousPaths", AnonymousPaths, "");
  values.getBytes("PageCacheSize", PageCacheSize, "32MB");
  values.enforceMinimumBytes("PageCacheSize", PageCacheSize, "2MB");
  values.enforceMaximumBytes("PageCacheSize", PageCacheSize, "32MB");
  values.getString(
      "SessionOptions", SessionOptions,
      Certificate.value.empty() ? "max-age=86400; path=/; HttpOnly" : "max-age=86400; path=/; HttpOnly; secure");
  values.getString("AccessControlAllowOrigin", AccessControlAllowOrigin, kAnyOrigin);
  _checkAllowedOrigin();
}

void tAdmin::_applyMonitorIntervals() {
  BookmarkCursorMonitorInterval = zarn_config_interval(values["BookmarkCursorMonitorInterval"]);
  BookmarkCursorMonitorLogInterval = zarn_config_interval(values["BookmarkCursorMonitorLogInterval"]);
  for (auto [key, member, defaultText] :
       {std::tuple{"BookmarkCursorMonitorInterval", &BookmarkCursorMonitorInterval, "10s"},
        std::tuple{"BookmarkCursorMonitorLogInterval", &BookmarkCursorMonitorLogInterval, "30s"}}) {
    values.getInterval(key, *member, defaultText);
    values.enforceMinimumInterval(key, *member, "10s");
    values.enforceMaximumInterval(key, *member, "60s");
  }
}

// The statistics database must be creatable and, when it already exists, open for reading and writing.
void tAdmin::_checkStatisticsFile() {
  if (!FileName.set || !isValidationEnabled() || FileName.value == kInMemoryDatabase) return;
  createParentPath(FileName);
  checkPathPermissions(FileName);
  const int descriptor = ::open(FileName.value.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor >= 0) {
    ::close(descriptor);
    return;
  }
  const int failure = errno;
  if (failure == ENOENT) return;
  error(childMessagePrefix(*this, "FileName", FileName) + " contains a file with invalid permissions (" +
        bex::error::strerror(failure) + ").");
}

void tAdmin::_applyStatisticsDefaults() {
  values.getString("FileName", FileName, kInMemoryDatabase);
  values.getInterval("Interval", Interval, "10s");
  values.enforceMinimumInterval("Interval", Interval, "1s");
}

// Without a logon of its own, an interface that other hosts can reach lets anyone administer the server.
void tAdmin::_warnUnauthenticatedRemoteAccess() const {
  if (!InetAddr.set || !Authentication.allowsEveryone()) return;
  const bex::inet::inet_address address(InetAddr.value, bex::inet::inet_address::ipv4);
  if (!address.isValid() || address.isLoopback()) return;
  warning(childMessagePrefix(*this, "InetAddr", InetAddr) +
          " accepts connections from other hosts without authentication. Configure Admin/Authentication to require "
          "a logon, or listen on a loopback address.");
}

// Runs whether or not validation is enabled: a pattern that does not compile would fail every request's
// origin check.
void tAdmin::_checkAllowedOrigin() const {
  if (!AccessControlAllowOrigin.set || AccessControlAllowOrigin.value == kAnyOrigin) return;
  if (!isOriginPattern(AccessControlAllowOrigin.value)) return;
  bex::regex pattern;
  if (pattern._init(AccessControlAllowOrigin.value.c_str(), AccessControlAllowOrigin.value.size())) return;
  error("Invalid regex pattern in Admin/AccessControlAllowOrigin '" + AccessControlAllowOrigin.value +
        "' specified on " + getConfigLocation(line) + ".");
}

}  // namespace zarn::zarn_config
