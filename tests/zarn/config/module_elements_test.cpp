#include "zarn/config/module_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_document.h"
#include "fake_config_services.h"
#include "global_element_test.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/config_error_sink.h"

namespace {

using zarn::zarn_string;
using namespace zarn::zarn_config;
using zarn_config_test::fake_config_services;
using zarn_config_test::reportedError;
using zarn_config_test::reportedWarning;
using zarn_config_test::test_document;
using texts = std::vector<std::string>;
using errors = std::vector<zarn_string>;

using ModuleElementsTest = zarn_config_test::GlobalElementTest;

TEST_F(ModuleElementsTest, AModuleIsLoadedWithItsOptionsEvenUnderAReservedName) {
  const auto [module, reported] = build<tModule>(
      "<Module>\n<Name>zarn-mine</Name>\n<Library>libmine.so</Library>\n"
      "<Options><Key>a</Key><Key>b</Key><Other>c</Other></Options>\n</Module>");
  EXPECT_EQ(reported, reportedError("Module.Name on line 1 can not begin with 'zarn-', as it is reserved.\n"));
  EXPECT_EQ(fake.registrations, texts{"module zarn-mine libmine.so Key=a Key=b Other=c"});
  EXPECT_EQ(module.Library.value, "libmine.so");
  EXPECT_EQ(module.options.values.entries().count("Key"), 2u);
}

TEST_F(ModuleElementsTest, AModuleThatFailsToLoadListsTheReasons) {
  fake.moduleLoads = false;
  fake.reasons = {"module with name 'm' is already loaded", "second"};
  const auto [module, reported] = build<tModule>("<Module>\n<Name>m</Name>\n<Library>lib.so</Library>\n</Module>");
  EXPECT_EQ(reported, reportedError("Module.Library on line 1 failed to load because:\n"
                                    "  - module with name 'm' is already loaded\n  - second\n"));
}

TEST_F(ModuleElementsTest, AModuleWithoutNameOrLibraryIsReportedAndStillHandedOver) {
  const auto [module, reported] = build<tModule>("<Module>\n<Options/>\n</Module>");
  EXPECT_EQ(reported, reportedError("Module on line 1 needs to specify a Name.") +
                          reportedError("Module on line 1 needs to specify a Library."));
  EXPECT_EQ(fake.registrations, texts{"module  "});
}

TEST_F(ModuleElementsTest, OnlyTheFirstOptionsBlockIsUsed) {
  const auto [module, reported] = build<tModule>(
      "<Module>\n<Name>m</Name>\n<Library>l</Library>\n<Options><A>1</A></Options>\n<Options><B>2</B></Options>\n"
      "</Module>");
  EXPECT_EQ(reported, reportedWarning("Options appears multiple times unexpectedly [line 5].") +
                          reportedWarning("found multiple configuration values for ./Options"));
  EXPECT_EQ(fake.registrations, texts{"module m l A=1"});
}

TEST_F(ModuleElementsTest, AFunctionIsRegisteredWithAnyParameterCountByDefault) {
  fake.functionReasons = {"module with name 'm' could not be loaded (check your LD_LIBRARY_PATH?)"};
  const auto [function, reported] =
      build<tFunction>("<Function>\n<Name>f</Name>\n<Module>m</Module>\n<Symbol>s</Symbol>\n</Function>");
  EXPECT_EQ(fake.registrations, texts{"function f m s 18446744073709551615"});
  EXPECT_EQ(reported, reportedError("Function.Module on line 1 failed to load because:\n"
                                    "  - module with name 'm' could not be loaded (check your LD_LIBRARY_PATH?)\n"));
  EXPECT_EQ(function.ParameterCount.line, 0);
  EXPECT_EQ(function.values.entries().count("ParameterCount"), 1u);
}

TEST_F(ModuleElementsTest, AFunctionNeedsNameModuleAndSymbolInThatOrder) {
  const auto [function, reported] = build<tFunction>("<Function>\n<ParameterCount>2</ParameterCount>\n</Function>");
  EXPECT_EQ(reported, reportedError("Function on line 1 needs to specify a Name.") +
                          reportedError("Function on line 1 needs to specify a Module.") +
                          reportedError("Function on line 1 needs to specify a Symbol."));
  EXPECT_EQ(fake.registrations, texts{"function    2"});
}

using ModuleElementsOutsideTheGlobalLoadTest = zarn_config_test::OutsideGlobalLoadTest;

TEST_F(ModuleElementsOutsideTheGlobalLoadTest, NothingIsRegistered) {
  const test_document modules(
      "<Modules><Module><Name>m</Name><Library>l</Library></Module>"
      "<Function><Name>f</Name><Module>m</Module><Symbol>s</Symbol></Function></Modules>");
  const tModule module(modules.root()->children);
  const tFunction function(modules.root()->children->next);
  EXPECT_TRUE(fake.registrations.empty());
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(function.ParameterCount.value, UINT64_MAX);
}

TEST(MessageTypeElementTest, ProtobufNeedsARecentGlibcAndANameIsRequired) {
  const test_document document(
      "<MessageType>\n<Module>protobuf</Module>\n<Field>1</Field><Field>2</Field>\n</MessageType>");
  const bex::system::version_info saved = bex::system::_system_detail::g_facts.glibcVersion;
  for (const auto& [glibc, expected] : std::vector<std::pair<bex::system::version_info, errors>>{
           {{2, 4, 9, 0},
            {"Protobuf requires glibc version 2.5 or newer.\nThis system is currently using glibc version 2.4.\n"
             "Please update your glibc version to use Protobuf.",
             "MessageType on line 1 needs to specify a Name."}},
           {{2, 5, 0, 0}, {"MessageType on line 1 needs to specify a Name."}},
       }) {
    bex::system::_system_detail::g_facts.glibcVersion = glibc;
    config_error_sink sink;
    const tMessageType type(document.root());
    EXPECT_EQ(sink.errors, expected);
    EXPECT_TRUE(sink.warnings.empty());
  }
  bex::system::_system_detail::g_facts.glibcVersion = saved;
}

TEST(ProtocolElementTest, OnlyOriginsThatArePatternsMustCompile) {
  for (const auto& [origin, expected] : std::vector<std::pair<std::string, errors>>{
           {"*", {}},
           {"www.example.com", {}},
           {"^https://.*\\.example\\.com$", {}},
           {"[", {"Invalid regex pattern in Protocols/Protocol/AccessControlAllowOrigin '[' specified on line 1."}},
       }) {
    const test_document document("<Protocol>\n<Name>p</Name>\n<AccessControlAllowOrigin>" + origin +
                                 "</AccessControlAllowOrigin>\n</Protocol>");
    config_error_sink sink;
    const tProtocol protocol(document.root());
    EXPECT_EQ(sink.errors, expected) << origin;
    EXPECT_EQ(protocol.values["AccessControlAllowOrigin"].value, origin.c_str());
  }
}

TEST(BuiltInModuleElementTest, ABuiltInTypeIsNamedSetAndRegistered) {
  const std::size_t before = zarn_config_node::registeredCount();
  const tMessageType type(" json ", "json");
  const tProtocol protocol("zarn", "zarn-protocol");
  EXPECT_EQ(zarn_config_node::registeredCount(), before + 2);
  EXPECT_EQ(type.name, "MessageType");
  EXPECT_EQ(protocol.name, "Protocol");
  EXPECT_EQ(type.Name.value, "json");
  EXPECT_TRUE(type.Name.set);
  EXPECT_EQ(type.Name.line, 0);
  EXPECT_EQ(type.values["Name"].value, "json");
  EXPECT_EQ(protocol.values["Module"].value, "zarn-protocol");
}

TEST(ModuleReferenceElementTest, KeyGeneratorsAndFiltersHoldAModuleAndItsOptions) {
  const test_document document(
      "<TransportFilter>\n<Module>f</Module>\n<Options><Pattern>a</Pattern><Pattern>b</Pattern></Options>\n"
      "</TransportFilter>");
  config_error_sink sink;
  const tTransportFilter filter(document.root());
  const tKeyGenerator generator(nullptr);
  EXPECT_EQ(filter.Module.value, "f");
  EXPECT_EQ(filter.options.values.entries().count("Pattern"), 2u);
  EXPECT_FALSE(generator.present);
  EXPECT_TRUE(generator.options.values.entries().empty());
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(sink.warnings.empty());
}

}  // namespace
