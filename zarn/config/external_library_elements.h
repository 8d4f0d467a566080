#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The OpenSSL ssl library. While the process loads its own configuration it is loaded as the module
// "zarn-security-openssl" and the TLS layer binds its functions.
class tSSL : public zarn_config_node {
 public:
  tSSL() = default;
  explicit tSSL(xmlNodePtr node);

  zarn_config_string Library;
};

// The OpenSSL crypto library, loaded the same way as the module "zarn-security-crypto".
class tCrypto : public zarn_config_node {
 public:
  tCrypto() = default;
  explicit tCrypto(xmlNodePtr node);

  zarn_config_string Library;
};

// A curl library loaded into the process, as the module "zarn-preload-libcurl", before any plug-in needs
// it; only when the element is configured.
class tCurl : public zarn_config_node {
 public:
  tCurl() = default;
  explicit tCurl(xmlNodePtr node);

  zarn_config_string Library;
};

// The libraries the server binds at run time instead of linking. Built first of all elements, also without
// an element in the configuration, so that the TLS libraries are always loaded, crypto before ssl.
class tExternals : public zarn_config_node {
 public:
  tExternals() = default;
  explicit tExternals(xmlNodePtr node);

  tSSL SSL;
  tCrypto Crypto;
  tCurl Curl;
};

}  // namespace zarn::zarn_config
