#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// The TLS layer: its table of functions bound at run time from the OpenSSL libraries that the module
// manager loaded under "zarn-security-openssl" and "zarn-security-crypto".
class zarn_ssl {
 public:
  // Creates the table once per process; later calls return at once.
  static void init();
  // Binds the ssl library's functions into the table; a reason for each function the library lacks.
  static void loadSSLLibrary(std::vector<zarn_string>& reasons);
  // The same for the crypto library.
  static void loadCryptoLibrary(std::vector<zarn_string>& reasons);
};

}  // namespace zarn
