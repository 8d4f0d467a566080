#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_byte_search_self_test.h"

namespace zarn {
struct zarn_topic_key_alias;
}

namespace zarn::zarn_config {

// The two OpenSSL libraries whose functions the TLS layer binds.
enum class tls_library { ssl, crypto };

class tAction;
class tFunction;
class tProtocol;
class value_map;

// The services of other components that the element checks and the start-up self-tests call. The
// configuration reaches them only through this class, so that tests can record the calls and choose the
// answers; the base class asks the components themselves.
class config_services {
 public:
  virtual ~config_services() = default;

  // The module interface's filter validation: 0 accepted, -51 not deterministic, other values invalid.
  virtual int validateFilter(const char* text, unsigned int length) const;
  virtual int validateFilterDeterministic(const char* text, unsigned int length) const;
  // The module interface's comparison of the server's version with `version`: 1, 0 or -1.
  virtual int compareVersion(const char* version) const;
  // Whether `text` parses as a projection whose tree holds a node of the rule kind.
  virtual bool projectionHasNode(const zarn_string& text, unsigned long kind) const;
  // Whether `text` compiles as a projection.
  virtual bool projectionCompiles(const zarn_string& text) const;
  // The field paths that the projection `text` writes, in order.
  virtual std::vector<zarn_string> projectionOutputFields(const zarn_string& text) const;
  // Whether a compiled output of the projection aggregates over a non-deterministic function.
  virtual bool projectionHasNonDeterministicAggregate(const zarn_string& text) const;
  // The field references (paths, possibly topic-qualified) that the projection reads.
  virtual std::vector<zarn_string> projectionFieldReferences(const zarn_string& text) const;
  // The projection's field references with their topic and message-type qualifiers; false when the text
  // does not parse whole.
  virtual bool projectionQualifiedReferences(const zarn_string& text, std::vector<zarn_topic_key_alias>& fields) const;
  // The client offliner's removal of the spool files an instance left in a directory.
  virtual void removeFilesInPath(const zarn_string& name, const zarn_string& directory) const;
  // The message queue's own check of its deferred-acknowledgement map.
  virtual bool deferredAckMapUnitTest() const;
  // The byte searches' check on this processor; the SSE4.2 search only where that instruction set is usable.
  virtual byte_search::self_test_result byteSearchSelfTest() const;
  // Whether the dynamic loader already holds the library in the process (it is not loaded here).
  virtual bool isLibraryLoaded(const char* fileName) const;
  // The module manager's loading of a module library under `name`; false, with reasons, when it failed.
  virtual bool registerModule(const zarn_string& name, const zarn_string& library, const value_map& options,
                              std::vector<zarn_string>& reasons) const;
  // The user-defined-function registry's registration of a configured function.
  virtual void registerFunction(const tFunction& function, std::vector<zarn_string>& reasons) const;
  // The TLS layer's one-time set-up of its function table.
  virtual void initTls() const;
  // The module manager's loading of a plain library under a module name, with entry points that do nothing.
  virtual void registerLibraryModule(const zarn_string& name, const zarn_string& library, const value_map& options,
                                     std::vector<zarn_string>& reasons) const;
  // The TLS layer's binding of a library's functions from its module; a reason for each one missing.
  virtual void bindTlsLibrary(tls_library library, std::vector<zarn_string>& reasons) const;
  // False, with the module marked unusable, when the module's library is open and lacks `symbol`.
  virtual bool requireModuleSymbol(const zarn_string& name, const char* symbol) const;
  // The expression parser's adoption of the global configuration's message type names.
  virtual void addMessageTypes() const;
  // The protocols transports may name, configured and built in.
  virtual const std::vector<tProtocol>& configuredProtocols() const;
  // Binds a socket to `address` with SO_REUSEADDR and closes it: 0, or the error number of the failure.
  virtual int testBind(const bex::inet::inet_address& address) const;
  // The second's pause after a failed test bind.
  virtual void pauseAfterFailedBind() const;
  // The action framework's arming of a configured action.
  virtual void registerAction(const tAction& action, std::vector<zarn_string>& reasons) const;
  // The authentication component's module for a context name; empty when none is registered.
  virtual zarn_string authenticationModuleName(const zarn_string& contextName) const;
  // The registration of a module and its options under a context name with the authentication, entitlement
  // and authenticator components; the first registration for a name stays.
  virtual void registerAuthentication(const zarn_string& contextName, const zarn_string& module,
                                      const value_map& options, std::vector<zarn_string>& reasons) const;
  virtual void registerEntitlement(const zarn_string& contextName, const zarn_string& module, const value_map& options,
                                   std::vector<zarn_string>& reasons) const;
  virtual void registerAuthenticator(const zarn_string& contextName, const zarn_string& module,
                                     const value_map& options, std::vector<zarn_string>& reasons) const;
  // The SOW component's creation of a topic's key generator from a module; reasons appended on failure.
  virtual void registerKeyGenerator(const zarn_string& module, const value_map& options, const zarn_string& messageType,
                                    const zarn_string& topic, std::vector<zarn_string>& errors) const;
  // The bytes, in whole pages, of a SOW key hash map sized for `keys` expected keys.
  virtual std::uint64_t requiredHashMapMemoryByteCount(std::uint64_t keys) const;
  // The memory that was free when the process started; the host's physical memory.
  virtual std::uint64_t memoryFreeAtInit() const;
  virtual std::uint64_t memoryTotalAtInit() const;
  // The process-wide instance's preference for a client name already in use ("previous" keeps the
  // connected client).
  virtual void setNameInUsePreference(const zarn_string& text) const;
  // The bookmark parser's acceptance of `text` as a bookmark expression.
  virtual bool isValidBookmark(const zarn_string& text) const;
};

// The services in force: the components themselves unless a test replaced them.
const config_services& services();

// Puts `replacement` in force for its lifetime, then the services that were in force before it. For tests,
// on the thread that loads the configuration.
class scoped_config_services {
 public:
  explicit scoped_config_services(const config_services& replacement);
  ~scoped_config_services();
  scoped_config_services(const scoped_config_services&) = delete;
  scoped_config_services& operator=(const scoped_config_services&) = delete;

 private:
  const config_services* _previous;
};

}  // namespace zarn::zarn_config
