// The constant description of a variable, as the device description states
// it, and the encodings the host framework uses for it. One generic procedure
// (ComputeVariable) walks a description and makes the host calls.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"

namespace variables {

// A text that is either set (possibly to the empty text "") or never written:
// a default-constructed view, whose data() is null, means "not set".
constexpr bool IsSet(std::string_view text) { return text.data() != nullptr; }

// ---- type ----

enum class TypeKind : std::int32_t {
  Float = 0,
  Unsigned = 3,
  Enumerated = 4,
  BitEnumerated = 5,
  Index = 6,
  PackedAscii = 8,
  Date = 11,
};

struct Type {
  TypeKind kind;
  std::int16_t size;  // bytes (characters for packed ASCII); 0: not set (floats)
};
constexpr Type Float() { return {TypeKind::Float, 0}; }
constexpr Type Unsigned(std::int16_t bytes) { return {TypeKind::Unsigned, bytes}; }
constexpr Type Enumerated(std::int16_t bytes) { return {TypeKind::Enumerated, bytes}; }
constexpr Type BitEnumerated() { return {TypeKind::BitEnumerated, 1}; }
constexpr Type Index() { return {TypeKind::Index, 1}; }
constexpr Type PackedAscii(std::int16_t characters) { return {TypeKind::PackedAscii, characters}; }
constexpr Type Date() { return {TypeKind::Date, 3}; }

// One bound of a range: a 16-bit Integer or a Double. A default bound is
// "not set".
struct Bound {
  enum class Kind : std::uint8_t { None, Integer, Double };
  Kind kind = Kind::None;
  double value = 0;

  constexpr bool IsSet() const { return kind != Kind::None; }
  host::Variant ToVariant() const {
    return kind == Kind::Integer ? host::Variant::Integer(static_cast<std::int16_t>(value))
                                 : host::Variant::Double(value);
  }
};
constexpr Bound Int16(std::int16_t value) { return {Bound::Kind::Integer, static_cast<double>(value)}; }
constexpr Bound Real(double value) { return {Bound::Kind::Double, value}; }

// ---- classes and handling ----

// Indices into the variable's 13 class flags.
enum Class : std::int8_t {
  kClass0 = 0,
  kHart = 7,
  kDevice = 8,
  kDynamic = 9,
  kDiagnostic = 10,
  kService = 11,
  kLocal = 12,
};
constexpr std::int32_t kClassFlagCount = 13;

// The classes a variable carries, in the order they are set (at most three).
struct Classes {
  std::array<Class, 3> flags{};
  std::uint8_t count = 0;

  constexpr Classes() = default;
  constexpr Classes(std::initializer_list<Class> list) {
    if (list.size() > flags.size()) throw "a variable carries at most three classes";
    for (Class c : list) flags[count++] = c;
  }
  constexpr std::span<const Class> List() const { return {flags.data(), count}; }
};

// Handling flags: index 0 write, index 1 read. NotSet leaves the host's flags.
enum class Handling : std::uint8_t { NotSet, Read, Write, ReadWrite };
constexpr std::int32_t kHandlingWrite = 0;
constexpr std::int32_t kHandlingRead = 1;

// ---- enumerations ----

struct Entry {
  std::int32_t value;
  std::string_view description;
  std::string_view help = "";
};

// One output class of a status bit: kind code and its two flags.
struct OutputClassRow {
  std::int32_t kind;
  bool flag0;
  bool flag1;
};

// The status classes of a bit, in the order they are set (at most two).
struct StatusClasses {
  std::array<std::int8_t, 2> flags{};
  std::uint8_t count = 0;

  constexpr StatusClasses() = default;
  constexpr StatusClasses(std::initializer_list<int> list) {
    if (list.size() > flags.size()) throw "a status bit carries at most two status classes";
    for (int c : list) flags[count++] = static_cast<std::int8_t>(c);
  }
  constexpr std::span<const std::int8_t> List() const { return {flags.data(), count}; }
};

// A status bit: its mask, description, status classes and output classes
// (none or one on this device).
struct Bit {
  std::int32_t bit;
  std::string_view description;
  StatusClasses status_classes;
  std::span<const OutputClassRow> output_classes = {};
};

// ---- rules that read other values ----

// Display format chosen by the current value of "format".
enum class DisplayRule : std::uint8_t { None, ByFormat };
// Constant unit chosen by the current value of "temperature_units".
enum class UnitRule : std::uint8_t { None, ByTemperatureUnits };
// Validity chosen by the current value of "switch_sim".
enum class ValidityRule : std::uint8_t { None, WhileSimulating };

// ---- the description ----

struct Variable {
  std::string_view name;
  std::string_view label = {};
  std::string_view help = {};
  Classes classes = {};
  Handling handling = Handling::NotSet;
  Type type = Float();

  // Arithmetic types: formats replace the "%G" defaults they name.
  std::string_view display_format = {};
  std::string_view edit_format = {};
  DisplayRule display_rule = DisplayRule::None;
  Bound minimum = {};
  Bound maximum = {};

  // Enumerated types: the entries in the order they are added, or the values
  // whose descriptions are copied from a code-table variable.
  std::span<const Entry> entries = {};
  std::span<const Bit> bits = {};
  std::string_view copied_from = {};
  std::span<const std::int32_t> copied_values = {};

  // Index types: the array whose element indexes are the valid values.
  std::string_view indexed_array = {};

  std::string_view constant_unit = {};
  UnitRule unit_rule = UnitRule::None;

  // Methods run as edit, read and write actions.
  std::string_view pre_edit_action = {};
  std::string_view post_edit_action = {};
  std::string_view post_read_action = {};
  std::string_view post_write_action = {};

  ValidityRule validity = ValidityRule::None;
};

// The largest value among the entries (or copied values): what the type
// reports as its largest enumeration value or bit.
std::int32_t LargestValue(const Variable& variable);

// The generic attribute procedure of a variable.
host::VariableItemPtr ComputeVariable(const Variable& variable, const host::KernelPtr& kernel,
                                      const host::ComponentModelPtr& model, host::VariableItemPtr& item);

// The validity rule of the simulation values: valid exactly while "switch_sim"
// is not 0.
host::VariableItemPtr SimulationValidity(const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                                         host::VariableItemPtr& item);

// Row helpers for the registration table.
constexpr frame::VariableComputation Described(const Variable& variable) {
  return frame::VariableComputation::Walked<Variable, &ComputeVariable>(variable);
}
constexpr frame::VariableComputation kValidityUnchanged = frame::VariableComputation::SetsNothing();
constexpr frame::VariableComputation kValidWhileSimulating =
    frame::VariableComputation::Rule(&SimulationValidity);

// The registration row of a described variable.
constexpr frame::VariableRow Row(const Variable& variable) {
  return {variable.name, Described(variable),
          variable.validity == ValidityRule::WhileSimulating ? kValidWhileSimulating : kValidityUnchanged};
}

// The values of a list of entries, in the same order, as a constant array.
template <std::size_t N>
constexpr std::array<std::int32_t, N> ValuesOf(const Entry (&entries)[N]) {
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) values[i] = entries[i].value;
  return values;
}

}  // namespace variables
