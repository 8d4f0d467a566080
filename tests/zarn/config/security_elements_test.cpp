#include "zarn/config/security_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_document.h"
#include "fake_config_services.h"
#include "global_element_test.h"
#include "zarn/config/config_error_sink.h"
#include "zarn/config/zarn_config_data.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::reportedError;
using zarn_config_test::test_document;
using texts = std::vector<std::string>;

using SecurityElementsTest = zarn_config_test::GlobalElementTest;

TEST_F(SecurityElementsTest, WithoutAGlobalElementTheDefaultsAreRegistered) {
  fake.globalAuthenticationModule = "zarn-default-authentication-module";
  const tAuthentication global("", nullptr);
  const tAuthentication admin("zarn-admin", nullptr);
  const tEntitlement entitlement("", nullptr);
  const tAuthenticator authenticator("", nullptr);
  EXPECT_EQ(fake.registrations,
            (texts{"authentication '' zarn-default-authentication-module", "authentication module of ''",
                   "authentication 'zarn-admin' zarn-implicit-authentication-module"}));
  EXPECT_EQ(global.Module.line, 0);
  EXPECT_EQ(global.values["Module"].value, "zarn-default-authentication-module");
  EXPECT_EQ(entitlement.Module.value, "zarn-default-entitlement-module");
  EXPECT_EQ(authenticator.Module.value, "zarn-default-authenticator-module");
}

TEST_F(SecurityElementsTest, ElementsWithoutAModuleBorrowTheGlobalModuleAndOptions) {
  fake.globalAuthenticationModule = "custom";
  // The extraction keeps the top-level elements in the global data, where the others find them.
  zarn::zarn_config_data& data = zarn::zarn_config_data::global();
  data.Authentication =
      build<tAuthentication>("<Authentication><Module>custom</Module><Options><Key>k</Key></Options></Authentication>",
                             zarn_string(""))
          .first;
  data.Entitlement =
      build<tEntitlement>("<Entitlement><Module>rights</Module><Options><Url>u</Url></Options></Entitlement>",
                          zarn_string(""))
          .first;
  data.Authenticator =
      build<tAuthenticator>("<Authenticator><Module>creds</Module></Authenticator>", zarn_string("")).first;
  fake.registrations.clear();

  build<tAuthentication>("<Authentication><Options><Own>o</Own></Options></Authentication>", zarn_string("tcp"));
  const tAuthentication admin("zarn-admin", nullptr);
  const tEntitlement entitlement("tcp", nullptr);
  entitlement.registerEntitlement("zarn-replication");
  build<tEntitlement>("<Entitlement><Module>mine</Module><Options><A>1</A><A>2</A></Options></Entitlement>",
                      zarn_string("fix"));
  const tAuthenticator authenticator("peer", nullptr);
  EXPECT_EQ(fake.registrations, (texts{
                                    "authentication 'tcp' custom Key=k",
                                    "authentication module of ''",
                                    "authentication 'zarn-admin' custom Key=k",
                                    "entitlement 'tcp' rights Url=u",
                                    "entitlement 'zarn-replication' rights Url=u",
                                    "entitlement 'fix' mine A=1 A=2",
                                    "authenticator 'peer' creds",
                                }));
}

TEST_F(SecurityElementsTest, RefusedModulesAreReportedWithTheComponentsReasons) {
  fake.securityReasons = {"module with name 'nope' not found."};
  const std::string reason = "  - module with name 'nope' not found.\n";
  EXPECT_EQ(
      build<tAuthentication>("<Authentication>\n<Module>nope</Module>\n</Authentication>", zarn_string("t")).second,
      reportedError("Authentication.Module on line 1 failed to load because:\n" + reason));
  EXPECT_EQ(build<tEntitlement>("<Entitlement>\n<Module>nope</Module>\n</Entitlement>", zarn_string("t")).second,
            reportedError("Entitlement.Module on line 1 failed to load because:\n" + reason));
  EXPECT_EQ(build<tAuthenticator>("<Authenticator>\n<Module>nope</Module>\n</Authenticator>", zarn_string("t")).second,
            reportedError("Authenticator.Module (Authenticator) on line 1 failed to load because:\n" + reason));
}

using SecurityElementsOutsideTheGlobalLoadTest = zarn_config_test::OutsideGlobalLoadTest;

TEST_F(SecurityElementsOutsideTheGlobalLoadTest, OnlyEntitlementAndAuthenticatorTakeDefaults) {
  const test_document document(
      "<Security><Authentication><Options><A>1</A></Options></Authentication><Entitlement/><Authenticator/>"
      "</Security>");
  const tAuthentication authentication("", document.root()->children);
  const tEntitlement entitlement("", nullptr);
  const tEntitlement transportEntitlement("tcp", nullptr);
  const tAuthenticator authenticator("", nullptr);
  EXPECT_FALSE(authentication.Module.set);
  EXPECT_EQ(authentication.options.values["A"].value, "1");
  EXPECT_EQ(entitlement.Module.value, "zarn-default-entitlement-module");
  EXPECT_FALSE(transportEntitlement.Module.set);
  EXPECT_EQ(authenticator.Module.value, "zarn-default-authenticator-module");
  EXPECT_TRUE(fake.registrations.empty());
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
