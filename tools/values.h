// Values typed on the command line.
#pragma once

#include <string>
#include <utility>

#include "host/types.h"

namespace tools {

// A variant from its text: a whole number as Integer (16-bit) when it fits,
// else Long (32-bit); a number with a fraction or exponent as Double; "true"
// and "false" as Boolean; a text in double quotes, or anything else, as String.
host::Variant ParseValue(const std::string& text);

// "NAME=VALUE" into the name and the parsed value; raises host::Error when
// there is no '=' or no name.
std::pair<std::string, host::Variant> ParseSetting(const std::string& setting);

}  // namespace tools
