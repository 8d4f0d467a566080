#include "zarn/config/config_services.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sdk/include/zarn_api.h"
#include "toolkit/errors/errors.h"
#include "toolkit/errors/exception.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/memory_info.h"
#include "zarn/auth/zarn_authentication.h"
#include "zarn/auth/zarn_authenticator.h"
#include "zarn/auth/zarn_entitlement.h"
#include "zarn/bookmark/zarn_bookmark_parser.h"
#include "zarn/client/zarn_client_offliner.h"
#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/module_elements.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/expression/zarn_ast_engine.h"
#include "zarn/expression/zarn_expression_parser.h"
#include "zarn/expression/zarn_expression_udf_manager.h"
#include "zarn/expression/zarn_projection_expression_evaluator.h"
#include "zarn/module/zarn_action_manager.h"
#include "zarn/module/zarn_module_manager.h"
#include "zarn/queue/zarn_message_queue_deferred_ack_map.h"
#include "zarn/sow/zarn_key_generator_manager.h"
#include "zarn/sow/zarn_sow_sizing.h"
#include "zarn/transport/zarn_ssl.h"

namespace zarn::zarn_config {

namespace {

const config_services g_componentServices;
const config_services* g_services = &g_componentServices;

}  // namespace

int config_services::validateFilter(const char* text, unsigned int length) const {
  return zarn_validate_filter(text, length);
}

int config_services::validateFilterDeterministic(const char* text, unsigned int length) const {
  return zarn_validate_filter_deterministic(text, length);
}

int config_services::compareVersion(const char* version) const { return zarn_compare_version(version); }

bool config_services::projectionHasNode(const zarn_string& text, unsigned long kind) const {
  return zarn_expression_parser::hasNode(zarn_ast_engine::parse_projection(text), kind);
}

bool config_services::projectionCompiles(const zarn_string& text) const {
  zarn_projection_expression_evaluator* evaluator = zarn_ast_engine::create_projection(text, 0, 0, false);
  const bool compiled = evaluator->_parsed != 0;
  zarn_ast_engine::destroy(evaluator);
  return compiled;
}

std::vector<zarn_string> config_services::projectionOutputFields(const zarn_string& text) const {
  std::vector<zarn_string> fields;
  zarn_projection_expression_evaluator::name_extractor(zarn_ast_engine::parse_projection(text), fields);
  return fields;
}

bool config_services::projectionHasNonDeterministicAggregate(const zarn_string& text) const {
  zarn_projection_expression_evaluator* evaluator = zarn_ast_engine::create_projection(text, 0, 0, false);
  const bool flagged = evaluator->hasNonDeterministicAggregate();
  zarn_ast_engine::destroy(evaluator);
  return flagged;
}

std::vector<zarn_string> config_services::projectionFieldReferences(const zarn_string& text) const {
  std::vector<zarn_string> references;
  zarn_ast_engine::parse_extract_projection(text, references);
  return references;
}

bool config_services::projectionQualifiedReferences(const zarn_string& text,
                                                    std::vector<zarn_topic_key_alias>& fields) const {
  return zarn_expression_parser::parseTopicKeyAliasExpression(text, fields);
}

void config_services::removeFilesInPath(const zarn_string& name, const zarn_string& directory) const {
  zarn_client_offliner::removeFilesInPath(name, directory);
}

bool config_services::deferredAckMapUnitTest() const { return zarn_message_queue_deferred_ack_map::unitTest(); }

byte_search::self_test_result config_services::byteSearchSelfTest() const {
  return byte_search::runSelfTest(byte_search::sse42Usable());
}

bool config_services::isLibraryLoaded(const char* fileName) const {
  return ::dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

bool config_services::registerModule(const zarn_string& name, const zarn_string& library, const value_map& options,
                                     std::vector<zarn_string>& reasons) const {
  return zarn_module_manager::registerModule(name, library, options, reasons);
}

void config_services::registerFunction(const tFunction& function, std::vector<zarn_string>& reasons) const {
  zarn_expression_udf_manager::registerFunction(function, reasons);
}

void config_services::initTls() const { zarn_ssl::init(); }

void config_services::registerLibraryModule(const zarn_string& name, const zarn_string& library,
                                            const value_map& options, std::vector<zarn_string>& reasons) const {
  zarn_module_manager::registerModule(name, library, zarn_empty_module_init, zarn_empty_module_terminate, options,
                                      reasons);
}

void config_services::bindTlsLibrary(tls_library library, std::vector<zarn_string>& reasons) const {
  if (library == tls_library::ssl) {
    zarn_ssl::loadSSLLibrary(reasons);
  } else {
    zarn_ssl::loadCryptoLibrary(reasons);
  }
}

bool config_services::requireModuleSymbol(const zarn_string& name, const char* symbol) const {
  const zarn_module_pointer module = zarn_module_manager::get(name);
  if (module->handle == nullptr || ::dlsym(module->handle, symbol) != nullptr) return true;
  module->ready = false;
  return false;
}

void config_services::addMessageTypes() const { zarn_expression_parser::addMessageTypes(); }

const std::vector<tProtocol>& config_services::configuredProtocols() const {
  static const std::vector<tProtocol> none;
  const _zarn_config_detail::_zarn_config_manager_impl* manager = _zarn_config_detail::manager();
  return manager == nullptr ? none : manager->data.protocols;
}

int config_services::testBind(const bex::inet::inet_address& address) const {
  int fd = -1;
  try {
    const bex::inet::socket_type type = address.socketType();
    fd = ::socket(type.family, type.type | SOCK_CLOEXEC, type.protocol);
  } catch (const bex::exception& failure) {
    bex::zarn_logger::log(bex::errors::E000050(failure.what()));
  }
  if (fd < 0) return errno != 0 ? errno : EINVAL;
  const int reuse = 1;
  int failure = 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
      ::bind(fd, address.sockAddr(), bex::inet::inet_address::bindLength) != 0) {
    failure = errno;
  }
  ::close(fd);
  return failure;
}

void config_services::pauseAfterFailedBind() const { ::sleep(1); }

void config_services::registerAction(const tAction& action, std::vector<zarn_string>& reasons) const {
  zarn_action_manager::registerAction(action, reasons);
}

zarn_string config_services::authenticationModuleName(const zarn_string& contextName) const {
  return zarn_authentication::moduleName(contextName);
}

void config_services::registerAuthentication(const zarn_string& contextName, const zarn_string& module,
                                             const value_map& options, std::vector<zarn_string>& reasons) const {
  zarn_authentication::registerModule(contextName, module, options, reasons);
}

void config_services::registerEntitlement(const zarn_string& contextName, const zarn_string& module,
                                          const value_map& options, std::vector<zarn_string>& reasons) const {
  zarn_entitlement::registerModule(contextName, module, options, reasons);
}

void config_services::registerAuthenticator(const zarn_string& contextName, const zarn_string& module,
                                            const value_map& options, std::vector<zarn_string>& reasons) const {
  zarn_authenticator::registerModule(contextName, module, options, reasons);
}

void config_services::registerKeyGenerator(const zarn_string& module, const value_map& options,
                                           const zarn_string& messageType, const zarn_string& topic,
                                           std::vector<zarn_string>& errors) const {
  zarn_key_generator_manager::registerKeyGenerator(module, options, messageType, topic, errors);
}

std::uint64_t config_services::requiredHashMapMemoryByteCount(std::uint64_t keys) const {
  return sow::requiredHashMapMemoryByteCount(keys);
}

std::uint64_t config_services::memoryFreeAtInit() const { return bex::system::memory::memoryFreeAtInit(); }

std::uint64_t config_services::memoryTotalAtInit() const { return bex::system::memory::memoryTotalAtInit(); }

void config_services::setNameInUsePreference(const zarn_string& text) const {
  zarn_global::instance::setNameInUsePreference(text);
}

bool config_services::isValidBookmark(const zarn_string& text) const { return zarn_bookmark_parser::isValid(text); }

const config_services& services() { return *g_services; }

scoped_config_services::scoped_config_services(const config_services& replacement) : _previous(g_services) {
  g_services = &replacement;
}

scoped_config_services::~scoped_config_services() { g_services = _previous; }

}  // namespace zarn::zarn_config
