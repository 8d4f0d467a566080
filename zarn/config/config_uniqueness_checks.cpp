#include "zarn/config/config_uniqueness_checks.h"

#include "zarn/config/config_element_messages.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

// One element's side of the comparison.
struct compared_value {
  zarn_string text;
  // The text the message quotes.
  zarn_string quoted;
  // False for a value that never clashes with another.
  bool comparable = true;
};

template <class Reader>
void reportEqualPairs(const element_list& elements, const zarn_string& key, Reader read) {
  if (!isValidationEnabled()) return;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const compared_value first = read(*elements[i]);
    if (!first.comparable) continue;
    for (std::size_t j = i + 1; j < elements.size(); ++j) {
      const compared_value second = read(*elements[j]);
      if (!second.comparable || first.text != second.text) continue;
      sameValueError(elements[i]->name, key, elements[i]->line, elements[j]->line, first.quoted);
    }
  }
}

bool isAnyPort(const zarn_string& address) {
  return address.empty() || address == "0" || (address.size() >= 2 && address.substr(address.size() - 2) == ":0");
}

zarn_string withoutLeadingSlashes(const zarn_string& text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == '/') ++start;
  return text.substr(start);
}

}  // namespace

void checkUniqueValues(const element_list& elements, const zarn_string& key) {
  reportEqualPairs(elements, key, [&key](const zarn_config_node& element) {
    const zarn_string text = element.values[key].value;
    return compared_value{text, text};
  });
}

void checkUniqueDestinationNames(const element_list& destinations) {
  reportEqualPairs(destinations, "Name", [](const zarn_config_node& destination) {
    const zarn_string name = destination.values["Name"].value;
    return compared_value{name.empty() ? destination.values["Group"].value : name, name};
  });
}

void checkUniqueAddresses(const element_list& transports) {
  reportEqualPairs(transports, "InetAddr", [](const zarn_config_node& transport) {
    const zarn_string address = transport.values["InetAddr"].value;
    return compared_value{address, address, !isAnyPort(address)};
  });
}

void checkAddressesAgainstAdmin(const element_list& transports, const zarn_string& adminAddress) {
  if (!isValidationEnabled()) return;
  for (std::size_t i = 0; i < transports.size(); ++i) {
    const zarn_string address = transports[i]->values["InetAddr"].value;
    if (isAnyPort(address)) continue;
    const zarn_string text = transports[i]->name + ".InetAddr on " + getConfigLocation(transports[i]->line) +
                             " has a duplicate value of '" + address + "'. It must be unique.";
    if (address == adminAddress) error(text);
    for (std::size_t j = i + 1; j < transports.size(); ++j) {
      if (transports[j]->values["InetAddr"].value == address || address == adminAddress) error(text);
    }
  }
}

void checkUniqueFileNames(const element_list& topics) {
  reportEqualPairs(topics, "FileName", [](const zarn_config_node& topic) {
    const zarn_string fileName = topic.values["FileName"].value;
    const bool perTopic = fileName.find("%n") != zarn_string::npos;
    const bool withoutFile = fileName.empty() && topic.values["Durability"].value == "transient";
    return compared_value{withoutLeadingSlashes(fileName), fileName, !perTopic && !withoutFile};
  });
}

}  // namespace zarn::zarn_config
