#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zarn/config/action_elements.h"
#include "zarn/config/config_services.h"
#include "zarn/config/module_elements.h"
#include "zarn/config/value_map.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn_config_test {

// Services with chosen answers that record what the configuration asked of them.
class fake_config_services : public zarn::zarn_config::config_services {
 public:
  int filterResult = 0;
  int deterministicFilterResult = 0;
  int versionResultForExact = 1;
  int versionResultForZero = 1;
  // The projection-tree node kinds that every projection holds.
  std::set<unsigned long> projectionKinds;
  bool projectionsCompile = true;
  bool ackMapTestResult = false;
  bool libraryLoaded = false;
  // The fields that every projection writes.
  std::vector<zarn::zarn_string> outputFields;
  std::vector<zarn::zarn_string> keyGeneratorErrors;
  std::uint64_t hashMapBytes = 0;
  std::uint64_t freeMemory = 1ull << 40;
  std::uint64_t totalMemory = 16ull << 30;
  bool nonDeterministicAggregate = false;
  // The field references and the qualified references of a projection, by its text.
  std::map<std::string, std::vector<zarn::zarn_string>> fieldReferences;
  std::map<std::string, std::vector<zarn::zarn_topic_key_alias>> qualifiedReferences;
  bool qualifiedReferencesParse = true;
  zarn::byte_search::self_test_result byteSearchResult{zarn::byte_search::self_test_outcome::passed,
                                                       zarn::byte_search::self_test_outcome::passed};

  bool moduleLoads = true;
  // The reasons every refused registration gives.
  std::vector<zarn::zarn_string> reasons;
  std::vector<zarn::zarn_string> functionReasons;
  std::vector<zarn::zarn_string> actionReasons;
  // What loading a plain library and binding a TLS library answer.
  std::vector<zarn::zarn_string> libraryReasons;
  std::vector<zarn::zarn_string> tlsReasons;
  bool symbolFound = true;
  std::vector<zarn::zarn_config::tProtocol> protocols;
  // The error numbers of successive test binds; binds beyond the list succeed.
  std::vector<int> bindFailures;
  mutable std::size_t bindAttempts = 0;
  mutable int pauses = 0;
  // The reasons the security components give for every registration.
  std::vector<zarn::zarn_string> securityReasons;
  zarn::zarn_string globalAuthenticationModule;

  // Each registration as "<name> <what> <option>=<value>...".
  mutable std::vector<std::string> registrations;
  mutable std::vector<std::string> filters;
  mutable std::vector<std::string> versions;
  mutable std::vector<std::string> projections;
  mutable std::vector<std::pair<std::string, std::string>> removals;
  mutable int ackMapTests = 0;
  mutable std::vector<std::string> libraryQueries;
  mutable int byteSearchTests = 0;
  // Module, options as "name=value" texts, message type and topic of each key generator.
  mutable std::vector<std::vector<std::string>> keyGenerators;
  mutable std::vector<std::uint64_t> hashMapSizings;
  mutable std::vector<std::string> nameInUsePreferences;
  // The texts the bookmark parser accepts, and every text it was asked about.
  std::set<std::string> validBookmarks;
  mutable std::vector<std::string> bookmarkQueries;

  int validateFilter(const char* text, unsigned int length) const override {
    filters.emplace_back(text, length);
    return filterResult;
  }
  int validateFilterDeterministic(const char* text, unsigned int length) const override {
    filters.emplace_back(text, length);
    return deterministicFilterResult;
  }
  int compareVersion(const char* version) const override {
    versions.emplace_back(version);
    return std::string(version) == "0" ? versionResultForZero : versionResultForExact;
  }
  bool projectionHasNode(const zarn::zarn_string& text, unsigned long kind) const override {
    projections.emplace_back(text.c_str());
    return projectionKinds.count(kind) != 0;
  }
  bool projectionCompiles(const zarn::zarn_string& text) const override {
    projections.emplace_back(text.c_str());
    return projectionsCompile;
  }
  void removeFilesInPath(const zarn::zarn_string& name, const zarn::zarn_string& directory) const override {
    removals.emplace_back(name.c_str(), directory.c_str());
  }
  bool deferredAckMapUnitTest() const override {
    ++ackMapTests;
    return ackMapTestResult;
  }
  zarn::byte_search::self_test_result byteSearchSelfTest() const override {
    ++byteSearchTests;
    return byteSearchResult;
  }
  bool isLibraryLoaded(const char* fileName) const override {
    libraryQueries.emplace_back(fileName);
    return libraryLoaded;
  }
  bool registerModule(const zarn::zarn_string& name, const zarn::zarn_string& library,
                      const zarn::zarn_config::value_map& options, std::vector<zarn::zarn_string>& out) const override {
    registrations.push_back("module " + std::string(name.c_str()) + " " + library.c_str() + described(options));
    if (!moduleLoads) out.insert(out.end(), reasons.begin(), reasons.end());
    return moduleLoads;
  }
  void registerFunction(const zarn::zarn_config::tFunction& function,
                        std::vector<zarn::zarn_string>& out) const override {
    registrations.push_back("function " + std::string(function.Name.value.c_str()) + " " +
                            function.Module.value.c_str() + " " + function.Symbol.value.c_str() + " " +
                            std::to_string(function.ParameterCount.value));
    out.insert(out.end(), functionReasons.begin(), functionReasons.end());
  }

  void initTls() const override { registrations.push_back("tls table"); }
  void registerLibraryModule(const zarn::zarn_string& name, const zarn::zarn_string& library,
                             const zarn::zarn_config::value_map& options,
                             std::vector<zarn::zarn_string>& out) const override {
    registrations.push_back("library " + std::string(name.c_str()) + " " + library.c_str() + described(options));
    out.insert(out.end(), libraryReasons.begin(), libraryReasons.end());
  }
  void bindTlsLibrary(zarn::zarn_config::tls_library library, std::vector<zarn::zarn_string>& out) const override {
    registrations.push_back(library == zarn::zarn_config::tls_library::ssl ? "bind ssl" : "bind crypto");
    out.insert(out.end(), tlsReasons.begin(), tlsReasons.end());
  }
  bool requireModuleSymbol(const zarn::zarn_string& name, const char* symbol) const override {
    registrations.push_back("symbol " + std::string(name.c_str()) + " " + symbol);
    return symbolFound;
  }
  void addMessageTypes() const override { registrations.push_back("message types"); }
  const std::vector<zarn::zarn_config::tProtocol>& configuredProtocols() const override { return protocols; }
  int testBind(const bex::inet::inet_address& address) const override {
    registrations.push_back("bind " + std::string(address.asString().c_str()));
    const std::size_t attempt = bindAttempts++;
    return attempt < bindFailures.size() ? bindFailures[attempt] : 0;
  }
  void pauseAfterFailedBind() const override { ++pauses; }
  void registerAction(const zarn::zarn_config::tAction& action, std::vector<zarn::zarn_string>& out) const override {
    std::string text = "action";
    for (const auto& trigger : action.triggers) text += " On:" + std::string(trigger.Module.value.c_str());
    for (const auto& step : action.steps)
      text += " " + std::string(step.name.c_str()) + ":" + step.Module.value.c_str();
    registrations.push_back(text);
    out.insert(out.end(), actionReasons.begin(), actionReasons.end());
  }
  zarn::zarn_string authenticationModuleName(const zarn::zarn_string& contextName) const override {
    registrations.push_back("authentication module of '" + std::string(contextName.c_str()) + "'");
    return globalAuthenticationModule;
  }
  void registerAuthentication(const zarn::zarn_string& contextName, const zarn::zarn_string& module,
                              const zarn::zarn_config::value_map& options,
                              std::vector<zarn::zarn_string>& out) const override {
    recordSecurity("authentication", contextName, module, options, out);
  }
  void registerEntitlement(const zarn::zarn_string& contextName, const zarn::zarn_string& module,
                           const zarn::zarn_config::value_map& options,
                           std::vector<zarn::zarn_string>& out) const override {
    recordSecurity("entitlement", contextName, module, options, out);
  }
  void registerAuthenticator(const zarn::zarn_string& contextName, const zarn::zarn_string& module,
                             const zarn::zarn_config::value_map& options,
                             std::vector<zarn::zarn_string>& out) const override {
    recordSecurity("authenticator", contextName, module, options, out);
  }

  // "<name>=<value>" for every option, in the map's order.
  static std::vector<std::string> optionTexts(const zarn::zarn_config::value_map& options) {
    std::vector<std::string> texts;
    for (const auto& [name, value] : options.entries())
      texts.push_back(std::string(name.c_str()) + "=" + value.value.c_str());
    return texts;
  }
  // The option texts, each after a blank.
  static std::string described(const zarn::zarn_config::value_map& options) {
    std::string text;
    for (const std::string& option : optionTexts(options)) text += " " + option;
    return text;
  }
  void recordSecurity(const std::string& component, const zarn::zarn_string& contextName,
                      const zarn::zarn_string& module, const zarn::zarn_config::value_map& options,
                      std::vector<zarn::zarn_string>& out) const {
    registrations.push_back(component + " '" + contextName.c_str() + "' " + module.c_str() + described(options));
    out.insert(out.end(), securityReasons.begin(), securityReasons.end());
  }
  std::vector<zarn::zarn_string> projectionOutputFields(const zarn::zarn_string& text) const override {
    projections.emplace_back(text.c_str());
    return outputFields;
  }
  bool projectionHasNonDeterministicAggregate(const zarn::zarn_string& text) const override {
    projections.emplace_back(text.c_str());
    return nonDeterministicAggregate;
  }
  std::vector<zarn::zarn_string> projectionFieldReferences(const zarn::zarn_string& text) const override {
    const auto found = fieldReferences.find(text.c_str());
    return found == fieldReferences.end() ? std::vector<zarn::zarn_string>() : found->second;
  }
  bool projectionQualifiedReferences(const zarn::zarn_string& text,
                                     std::vector<zarn::zarn_topic_key_alias>& fields) const override {
    const auto found = qualifiedReferences.find(text.c_str());
    if (found != qualifiedReferences.end()) fields = found->second;
    return qualifiedReferencesParse;
  }
  void registerKeyGenerator(const zarn::zarn_string& module, const zarn::zarn_config::value_map& options,
                            const zarn::zarn_string& messageType, const zarn::zarn_string& topic,
                            std::vector<zarn::zarn_string>& errors) const override {
    std::vector<std::string> call{module.c_str()};
    const std::vector<std::string> texts = optionTexts(options);
    call.insert(call.end(), texts.begin(), texts.end());
    call.emplace_back(messageType.c_str());
    call.emplace_back(topic.c_str());
    keyGenerators.push_back(call);
    errors.insert(errors.end(), keyGeneratorErrors.begin(), keyGeneratorErrors.end());
  }
  std::uint64_t requiredHashMapMemoryByteCount(std::uint64_t keys) const override {
    hashMapSizings.push_back(keys);
    return hashMapBytes;
  }
  std::uint64_t memoryFreeAtInit() const override { return freeMemory; }
  std::uint64_t memoryTotalAtInit() const override { return totalMemory; }
  void setNameInUsePreference(const zarn::zarn_string& text) const override {
    nameInUsePreferences.emplace_back(text.c_str());
  }
  bool isValidBookmark(const zarn::zarn_string& text) const override {
    bookmarkQueries.emplace_back(text.c_str());
    return validBookmarks.count(text.c_str()) != 0;
  }
};

}  // namespace zarn_config_test
