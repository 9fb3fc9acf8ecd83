// The menu tree as a user reads it: labels in one language, nested menus
// indented, each entry with its kind and qualifiers, shown values in their
// display format, entries whose reference failed with the host's diagnostics.
#pragma once

#include <ostream>
#include <string>

#include "refhost/host.h"

namespace tools {

// Prints the tree from menu `name`; a menu reached a second time is named and
// not expanded again. An unregistered menu raises host::Error (kNotFound).
void PrintMenuTree(refhost::Host& host, const std::string& name, const std::string& language, std::ostream& out);

}  // namespace tools
