#include "zarn/transport/zarn_ssl.h"

namespace zarn {

void zarn_ssl::init() {
  // STAND-IN: the TLS layer creates its table of OpenSSL functions; until it exists there is no table.
}

void zarn_ssl::loadSSLLibrary(std::vector<zarn_string>&) {
  // STAND-IN: the TLS layer binds the ssl library's functions from its module; nothing is bound yet and
  // nothing is reported.
}

void zarn_ssl::loadCryptoLibrary(std::vector<zarn_string>&) {
  // STAND-IN: the TLS layer binds the crypto library's functions from its module; nothing is bound yet and
  // nothing is reported.
}

}  // namespace zarn
