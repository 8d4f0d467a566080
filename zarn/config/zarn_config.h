#pragma once

#include <cstdint>

#include "toolkit/util/zarn_string.h"

// The configuration manager: owns the process's configuration (the parsed document, its texts and the
// `zarn_config_data` that components read), and is the one channel through which configuration problems
// are reported. The engine calls `init` early, `start(path, true)` to read the file and `terminate` at the
// very end.
namespace zarn::zarn_config {

class config_error_sink;
class tConflatedTopic;

// True while the process loads its own configuration; selects the reporting path of error, warning and
// suggestion. Set and cleared by the engine and the command-line modes.
extern bool g_isGlobalInit;
// The calling thread's sink; null when there is none.
extern thread_local config_error_sink* g_threadLocalErrorSink;

// Creates the manager record, the empty configuration data and the implementation object, once.
void init();
// Reads the configuration file into the global object; `validate` makes errors fatal.
void start(const zarn_string& path, bool validate);
// Destroys the implementation object and the data, then releases libxml2's global state.
void terminate();
// True between init and terminate.
bool isValid();

// Reporting. While the process loads its own configuration a report is counted, written to standard error
// and logged, and with validation on and `start(..., true)` the first error ends the process with status 1.
// At any other time errors and warnings go to the calling thread's sink or nowhere; suggestions are dropped.
void error(const zarn_string& text);
void warning(const zarn_string& text);
void suggestion(const zarn_string& text);

std::uint64_t errorCount();
// Warnings and suggestions.
std::uint64_t warningCount();
bool errorsAreFatal();

// False while validation is disabled for the calling thread's next parse, else the global object's
// `ConfigValidation` setting.
bool isValidationEnabled();
// Turns validation off on the calling thread for the next text it parses (a replication peer's
// configuration); the parse turns it on again when it ends.
void disableValidation();
// Makes the extraction return at once ("--dump-config").
void enableDumpConfig();
bool isDumpConfigOnly();

zarn_string filePath();
// The configuration as printed after the last reading pass; the same from its root element on; the
// configuration as handed to replication peers.
zarn_string asString();
zarn_string asTrimmedString();
zarn_string asProprietaryString();

// The trimmed text of the first node an XPath expression selects in the loaded document; false, with `out`
// unchanged, when it selects nothing.
bool getConfigValue(const zarn_string& path, zarn_string& out);
// "<file> line <n>" for a line of the loaded document; "this configuration" for line 0.
zarn_string getConfigLocation(std::uint64_t line);

// Gives a conflated topic over a pattern SOW topic (or over an earlier such conflated topic) the regular
// expression that names its topics, and enters it into the process's table of such expressions. Reports a
// TopicFormat that is missing or not needed. Nothing happens before init or after terminate.
void populateConflatedTopicPattern(tConflatedTopic& topic);

}  // namespace zarn::zarn_config
