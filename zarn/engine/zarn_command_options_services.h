#pragma once

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/expression/zarn_xpath_list.h"
#include "zarn/message/zarn_select_list.h"

namespace zarn {

// The parsers of other components that reading a command's options field relies on. The options reach
// them only through this class, so that tests can choose the answers; the base class asks the components.
class zarn_command_options_services {
 public:
  virtual ~zarn_command_options_services() = default;

  // The expression engine's projection clause at `begin`: the position after it, or null.
  virtual const char* findProjectionClause(const char* begin, const char* end, bex::base::cstring& clause) const;
  // The expression parser's bracketed list of field paths.
  virtual bool parseXpathList(const zarn_string& text, zarn_xpath_list& list) const;
  // The select list's own parse of the text between the brackets.
  virtual bool parseSelectList(zarn_select_list& list, const zarn_string& text) const;
};

// The services in force: the components themselves unless a test replaced them.
const zarn_command_options_services& commandOptionsServices();

// Puts `replacement` in force for its lifetime, then the services that were in force before it. For tests,
// before any thread parses options.
class scoped_command_options_services {
 public:
  explicit scoped_command_options_services(const zarn_command_options_services& replacement);
  ~scoped_command_options_services();
  scoped_command_options_services(const scoped_command_options_services&) = delete;
  scoped_command_options_services& operator=(const scoped_command_options_services&) = delete;

 private:
  const zarn_command_options_services* _previous;
};

}  // namespace zarn
