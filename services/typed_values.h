// Values typed on the command line for a known variable: the subtype the
// variable's type expects unless the user names one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "host/types.h"
#include "refhost/host.h"
#include "refhost/items.h"

namespace services {

// The variant `text` gives `variable` (whose attributes have been computed):
//  - "Type:value" names the subtype: Byte, Integer, Long, Single, Double,
//    Boolean, String, or "Empty:" for no value;
//  - otherwise the subtype the variable's type expects: Single for floating
//    point, Integer for one-byte unsigned, enumerated, bit-enumerated and index
//    values, Long for wider ones, String for packed ASCII and dates; a
//    variable of another or no type keeps ParseValue's guess.
// A text that is no number for a numeric subtype, or a number out of that
// subtype's range, raises host::Error (kTypeMismatch).
host::Variant ParseValueFor(const std::string& text, const refhost::VariableItem& variable);

// The value a user typed for `variable`, checked as the device's
// description says before anything is sent or stored: a number for a number
// (in the variable's subtype), a choice by its number or its text (in
// `language` or English, any case), a text of the characters HART packed
// ASCII holds and no longer than its field, a date the device's date bytes
// hold, and the variable's range (ValueProblem). A packed-ASCII text comes
// back as the device keeps it: capitals, filled with blanks to its field.
// Anything else raises host::Error (kInvalidArg, kNotFound for a name the
// model does not have) in the user's words: "999 is above level_damping's
// maximum 40 s".
host::Variant CheckedValue(refhost::Host& host, const std::string& variable, const std::string& text,
                           const std::string& language = "en");

// Why `text` cannot be stored in packed-ASCII `variable` of `size`
// characters (0: any length), or "".
std::string PackedAsciiProblem(const std::string& variable, const std::string& text, std::size_t size);

// "NAME=VALUE": computes the variable's attributes, then gives it the value
// as ParseValueFor reads it. A malformed setting raises kInvalidArg, an
// unregistered variable kNotFound.
void ApplySetting(refhost::Host& host, const std::string& setting, const std::string& what = "--set");

// "NAME=VALUE" split at the first '='; anything else raises kInvalidArg
// saying "`what` takes NAME=VALUE".
std::pair<std::string, std::string> SplitSetting(const std::string& setting, const std::string& what = "--set");

}  // namespace services
