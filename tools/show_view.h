// One item's computed attributes as a person reads them (ddhost show).
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "refhost/host.h"

namespace tools {

// Computes the item (and its validity, for a variable or method) and prints
// what the component wrote: texts in one language segment, enumerations as
// value/text tables, the current value in its display format, references by
// name and kind, and the diagnostics the computation added. `kind` is needed
// only where the name belongs to items of several kinds; an unknown item or
// kind raises host::Error.
void ShowItem(refhost::Host& host, const std::string& name, const std::optional<std::string>& kind,
              const std::string& language, std::ostream& out);

}  // namespace tools
