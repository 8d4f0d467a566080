#include "zarn/config/config_fix.h"

#include "toolkit/util/convert.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

zarn_string decimal(std::uint64_t value) { return bex::string_convert::toString<unsigned long>(value); }

}  // namespace

tFIX::tFIX(xmlNodePtr node) : zarn_config_node(node) {
  FieldSeparator = zarn_config_unsigned(values["FieldSeparator"]);
  HeaderSeparator = zarn_config_unsigned(values["HeaderSeparator"]);
  MessageSeparator = zarn_config_unsigned(values["MessageSeparator"]);
  _readSeparator("FieldSeparator", FieldSeparator, "1");
  _readSeparator("HeaderSeparator", HeaderSeparator, "2");
  _readSeparator("MessageSeparator", MessageSeparator, "3");
  if (present) _reportObsoleteSection();
}

void tFIX::_readSeparator(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& defaultText) {
  values.getUnsigned(key, member, defaultText);
  values.enforceMinimumUnsigned(key, member, "0");
  values.enforceMaximumUnsigned(key, member, "255");
}

void tFIX::_reportObsoleteSection() const {
  error(zarn_string("There is no longer a global FIX configuration.\n") + "Please remove the FIX section on " +
        getConfigLocation(line) +
        " and add the separators directly to the MessageType. Example:\n"
        "   <MessageTypes>\n"
        "      <MessageType>\n"
        "         <Name>fix</Name>\n"
        "         <Type>fix</Type>\n"
        "         <Module>fix</Module>\n"
        "         <FieldSeparator>" +
        decimal(FieldSeparator.value) + "</FieldSeparator>\n         <HeaderSeparator>" +
        decimal(HeaderSeparator.value) + "</HeaderSeparator>\n         <MessageSeparator>" +
        decimal(MessageSeparator.value) +
        "</MessageSeparator>\n"
        "      </MessageType>\n"
        "   </MessageTypes>\n");
}

}  // namespace zarn::zarn_config
