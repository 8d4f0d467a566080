#pragma once

#include <vector>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The checks that a setting differs between the elements of one list (module names, transport addresses,
// SOW topic files, ...). Each reads the setting through the elements' value maps, reports every pair of
// equal values once, the earlier element first, and does nothing while validation is disabled.

using element_list = std::vector<const zarn_config_node*>;

// Equal texts of `key`, absent children counting as empty.
void checkUniqueValues(const element_list& elements, const zarn_string& key);
// Destination names, a destination without a Name compared by its Group; the message quotes the Name.
void checkUniqueDestinationNames(const element_list& destinations);
// Transport addresses; an absent address, "0" or one ending in ":0" (any free port) never clashes.
void checkUniqueAddresses(const element_list& transports);
// Transport addresses against the administrative interface's address: a transport that shares it is
// reported once, and once more for each transport after it.
void checkAddressesAgainstAdmin(const element_list& transports, const zarn_string& adminAddress);
// SOW topic files, compared without leading '/'; a name with "%n" (one file per topic) and a transient topic
// without a file never clash.
void checkUniqueFileNames(const element_list& topics);

// The list of a vector of elements.
template <class Element>
element_list elementList(const std::vector<Element>& elements) {
  element_list list;
  list.reserve(elements.size());
  for (const Element& element : elements) list.push_back(&element);
  return list;
}

}  // namespace zarn::zarn_config
