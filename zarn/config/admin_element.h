#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/dynamic_sow.h"
#include "zarn/config/security_elements.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn::zarn_config {

// The administrative HTTP interface: where it listens and with which TLS files, its own authentication and
// entitlement, the statistics database and its sampling, the web console, the SQL access over a websocket
// transport, response headers and cookie options, the bookmark-cursor monitor's pacing and the dynamic SOW
// directories. Built from "/ZARNConfig/Admin" also when the file has none, so every default applies.
class tAdmin : public zarn_config_node {
 public:
  explicit tAdmin(xmlNodePtr node);

  zarn_config_string InetAddr;
  zarn_config_string ExternalInetAddr;
  zarn_config_string FileName;
  zarn_config_interval Interval;
  zarn_config_string Vistrel;
  zarn_config_string SQLTransport;
  zarn_config_string AnonymousPaths;
  zarn_config_bytes PageCacheSize;
  // "wss://" or "ws://", completed by the extraction from the transport SQLTransport names.
  zarn_config_string SQLTransportScheme;
  zarn_config_string SQLTransportInetAddr;
  zarn_config_string Certificate;
  zarn_config_string PrivateKey;
  zarn_config_string Ciphers;
  zarn_config_string WWWAuthenticate;
  zarn_config_string AccessControlAllowOrigin;
  tAuthentication Authentication;
  tEntitlement Entitlement;
  zarn_config_interval BookmarkCursorMonitorInterval;
  zarn_config_interval BookmarkCursorMonitorLogInterval;
  std::vector<zarn_config_string> Header;
  zarn_config_string SessionOptions;
  tDynamicSOW DynamicSOW;

 private:
  void _applyMonitorIntervals();
  void _checkStatisticsFile();
  void _applyStatisticsDefaults();
  void _warnUnauthenticatedRemoteAccess() const;
  void _checkAllowedOrigin() const;
};

}  // namespace zarn::zarn_config
