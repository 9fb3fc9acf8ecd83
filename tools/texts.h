// Reading the device's multilingual texts and presenting variable values the
// way a user reads them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refhost/items.h"

namespace tools {

// The language segments of a multilingual text, in order: the text before the
// first marker is English; "|xx|" opens the segment of language xx, "|049"
// the German one.
std::vector<std::pair<std::string, std::string>> LanguageSegments(std::string_view text);

// The text's segment in `language`, or its first non-empty segment.
std::string InLanguage(std::string_view text, std::string_view language);

// A variable's current value as a user reads it: numbers in the variable's
// display format, enumerations by their description, bit enumerations by the
// descriptions of the set bits, followed by the constant unit. "(no value)"
// while the variable holds none.
std::string DisplayedValue(const refhost::VariableItem& variable, std::string_view language);

// A printf conversion for a display format as the device gives it ("6.1f",
// "4d", "%G"), or "%G" when it is none the device uses (width, precision and
// one of d, u, f, e, g).
std::string SafeFormat(std::string_view format);

}  // namespace tools
