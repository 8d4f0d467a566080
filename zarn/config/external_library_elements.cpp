#include "zarn/config/external_library_elements.h"

#include <vector>

#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kCurlSymbol = "curl_global_init";

// Loads one of the TLS libraries under `moduleName` and has the TLS layer bind it, whatever the loading gave.
void loadTlsLibrary(const zarn_config_node& element, const zarn_config_string& library, const char* moduleName,
                    tls_library kind, const char* head) {
  if (!g_isGlobalInit) return;
  std::vector<zarn_string> reasons;
  services().registerLibraryModule(moduleName, library.value, element.values, reasons);
  services().bindTlsLibrary(kind, reasons);
  if (!reasons.empty()) reasonsError(head, reasons);
}

}  // namespace

tSSL::tSSL(xmlNodePtr node) : zarn_config_node(node), Library(values["Library"]) {
  values.getString("Library", Library, "libssl.so");
  loadTlsLibrary(*this, Library, "zarn-security-openssl", tls_library::ssl, "Problems loading SSL Libraries:\n");
}

tCrypto::tCrypto(xmlNodePtr node) : zarn_config_node(node), Library(values["Library"]) {
  values.getString("Library", Library, "libcrypto.so");
  loadTlsLibrary(*this, Library, "zarn-security-crypto", tls_library::crypto, "Problems loading Crypto Libraries:\n");
}

tCurl::tCurl(xmlNodePtr node) : zarn_config_node(node), Library(values["Library"]) {
  if (!present) return;
  values.getString("Library", Library, "libcurl.so");
  if (!g_isGlobalInit) return;
  std::vector<zarn_string> reasons;
  services().registerLibraryModule("zarn-preload-libcurl", Library.value, values, reasons);
  if (reasons.empty() && !services().requireModuleSymbol("zarn-preload-libcurl", kCurlSymbol)) {
    reasons.push_back(zarn_string("required symbol '") + kCurlSymbol + "' not found.");
  }
  if (!reasons.empty()) reasonsError("Problems loading Curl library: \n", reasons);
}

tExternals::tExternals(xmlNodePtr node) : zarn_config_node(node) {
  services().initTls();
  Crypto = tCrypto(selectNode(xmlNode, "./Crypto"));
  SSL = tSSL(selectNode(xmlNode, "./SSL"));
  Curl = tCurl(selectNode(xmlNode, "./Curl"));
  for (const char* child : {"Crypto", "SSL", "Curl"}) values[child];
}

}  // namespace zarn::zarn_config
