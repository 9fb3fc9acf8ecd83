// Reading the device's multilingual texts and presenting variable values the
// way a user reads them; ddhost uses the reference host's own readings.
#pragma once

#include <string>
#include <string_view>

#include "refhost/items.h"
#include "refhost/texts.h"

namespace tools {

// The text's segment in `language`, or its first non-empty segment.
inline std::string InLanguage(std::string_view text, std::string_view language) {
  return refhost::TextInLanguage(text, language);
}

// A variable's current value as a user reads it, with its constant unit;
// "(no value)" while the variable holds none.
inline std::string DisplayedValue(const refhost::VariableItem& variable, std::string_view language) {
  return refhost::ShownValue(variable, language);
}

// A printf conversion for a display format as the device gives it, or "%G".
inline std::string SafeFormat(std::string_view format) { return refhost::PrintfConversion(format); }

}  // namespace tools
