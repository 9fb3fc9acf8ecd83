// The menu tree as a user reads it: labels in one language, nested menus
// indented, each entry with its kind and qualifiers, shown values in their
// display format, entries whose reference failed with the host's diagnostics.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "refhost/host.h"

namespace tools {

// Prints the tree from menu `name`; a menu reached a second time is named and
// not expanded again. An unregistered menu raises host::Error (kNotFound).
void PrintMenuTree(refhost::Host& host, const std::string& name, const std::string& language, std::ostream& out);

// The tree of a stored configuration applied to `host`: every variable entry
// shows its stored value followed by what `origin` says of it (where it came
// from and when), or "(not stored)" when the host holds no value for it.
void PrintMenuTree(refhost::Host& host, const std::string& name, const std::string& language, std::ostream& out,
                   const std::function<std::string(const std::string& variable)>& origin);

}  // namespace tools
