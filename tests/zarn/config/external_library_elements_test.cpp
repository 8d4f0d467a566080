#include "zarn/config/external_library_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_document.h"
#include "global_element_test.h"

namespace {

using namespace zarn::zarn_config;
using zarn_config_test::reportedError;
using zarn_config_test::test_document;
using texts = std::vector<std::string>;

using ExternalLibraryElementsTest = zarn_config_test::GlobalElementTest;

TEST_F(ExternalLibraryElementsTest, WithoutAnElementTheTlsLibrariesLoadByTheirDefaultNamesCryptoFirst) {
  ::testing::internal::CaptureStderr();
  const tExternals externals(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake.registrations,
            (texts{"tls table", "library zarn-security-crypto libcrypto.so Library=libcrypto.so", "bind crypto",
                   "library zarn-security-openssl libssl.so Library=libssl.so", "bind ssl"}));
  EXPECT_EQ(externals.SSL.Library.value, "libssl.so");
  EXPECT_FALSE(externals.Curl.Library.set);
}

TEST_F(ExternalLibraryElementsTest, ConfiguredLibrariesAreLoadedWithTheirElementsOptions) {
  const auto [externals, reported] = build<tExternals>(
      "<Externals>\n<SSL><Library>/opt/ssl.so</Library></SSL>\n<Curl><Extra>x</Extra></Curl>\n</Externals>");
  EXPECT_EQ(reported, "");
  EXPECT_EQ(fake.registrations, (texts{"tls table", "library zarn-security-crypto libcrypto.so Library=libcrypto.so",
                                       "bind crypto", "library zarn-security-openssl /opt/ssl.so Library=/opt/ssl.so",
                                       "bind ssl", "library zarn-preload-libcurl libcurl.so Extra=x Library=libcurl.so",
                                       "symbol zarn-preload-libcurl curl_global_init"}));
}

TEST_F(ExternalLibraryElementsTest, LoadingProblemsListEveryReason) {
  fake.libraryReasons = {"cannot open /missing.so"};
  fake.tlsReasons = {"SSL_new not found"};
  EXPECT_EQ(build<tSSL>("<SSL><Library>/missing.so</Library></SSL>").second,
            reportedError("Problems loading SSL Libraries:\n  - cannot open /missing.so\n  - SSL_new not found\n"));
  EXPECT_EQ(build<tCrypto>("<Crypto/>").second,
            reportedError("Problems loading Crypto Libraries:\n  - cannot open /missing.so\n  - SSL_new not found\n"));
  EXPECT_EQ(build<tCurl>("<Curl><Library>c.so</Library></Curl>").second,
            reportedError("Problems loading Curl library: \n  - cannot open /missing.so\n"));

  fake.libraryReasons.clear();
  fake.symbolFound = false;
  EXPECT_EQ(build<tCurl>("<Curl><Library>c.so</Library></Curl>").second,
            reportedError("Problems loading Curl library: \n  - required symbol 'curl_global_init' not found.\n"));
}

using ExternalLibraryElementsOutsideTheGlobalLoadTest = zarn_config_test::OutsideGlobalLoadTest;

TEST_F(ExternalLibraryElementsOutsideTheGlobalLoadTest, OnlyTheTlsLayerIsSetUp) {
  const test_document document("<Externals><Curl><Library>c.so</Library></Curl></Externals>");
  const tExternals externals(document.root());
  EXPECT_EQ(fake.registrations, texts{"tls table"});
  EXPECT_EQ(externals.Curl.Library.value, "c.so");
  EXPECT_EQ(externals.Crypto.Library.value, "libcrypto.so");
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
